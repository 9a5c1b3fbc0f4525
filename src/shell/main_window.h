#pragma once
// The main window can always be brought back: close requests hide windows,
// the activation policy is kept Regular, and a second launch shows the window
// of the running program.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "shell/window_events.h"

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// What showing or hiding the main window does to the key listener's tap (it
// is enabled again); start-up sets it, and without it nothing happens.
void set_event_tap_reenabler(std::function<void()> reenable);

// Runs on the main thread; a caller elsewhere hands it there and does not wait.
void set_activation_policy_regular(const AppHandle& handle);

// Shows, un-minimises and focuses the main window and raises the program.
// Never fails: every failure is logged. Callable from any thread.
void show_main_window(const AppHandle& handle);

void on_window_event(const AppHandle& handle, std::string_view window_label, WindowEvent& event);
void reenforce_activation_policy_thread(AppHandle handle);
void on_run_event(const AppHandle& handle, RunEvent event);
void on_second_instance(const AppHandle& handle, std::vector<std::string> arguments, std::string working_folder);
