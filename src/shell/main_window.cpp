#include "shell/main_window.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "platform/activation_policy.h"

namespace {
std::function<void()> REENABLE_EVENT_TAP;

void reenable_tap() {
    if (REENABLE_EVENT_TAP) REENABLE_EVENT_TAP();
}

std::string outcome_text(const std::expected<void, std::string>& outcome) {
    return outcome ? "ok" : outcome.error();
}
}  // namespace

void set_event_tap_reenabler(std::function<void()> reenable) { REENABLE_EVENT_TAP = std::move(reenable); }

void set_activation_policy_regular(const AppHandle& handle) {
    if (!handle.app) return;
    handle.app->run_on_main_thread([] {
        if (!set_activation_policy(ActivationPolicy::regular)) {
            log_line("[ActivationPolicy] Failed to get NSApplication class");
        }
    });
}

void show_main_window(const AppHandle& handle) {
    log_line("[Window] show_main_window called");
    set_activation_policy_regular(handle);
    auto& app = *handle.app;
    if (!app.has_window(MAIN_WINDOW_LABEL)) {
        log_line("[Window] ERROR: main window not found!");
    } else {
        bool visible = app.is_window_visible(MAIN_WINDOW_LABEL).value_or(false);
        log_line("[Window] Found main window, visible={}", visible);
        auto shown = app.show_window(MAIN_WINDOW_LABEL);
        auto unminimized = app.unminimize_window(MAIN_WINDOW_LABEL);
        auto focused = app.focus_window(MAIN_WINDOW_LABEL);
        log_line("[Window] show={}, unminimize={}, focus={}", outcome_text(shown), outcome_text(unminimized),
                 outcome_text(focused));
    }
    reenable_tap();
    // Raising our own window stands in for asking System Events to make the
    // process frontmost; it reports like the script run it replaces.
    if (auto raised = app.bring_to_front(); !raised) {
        log_line("[Window] AppleScript error: {}", raised.error());
    } else {
        log_line("[Window] AppleScript: status={}, stderr={}", 0, "");
    }
}

void on_window_event(const AppHandle& handle, std::string_view window_label, WindowEvent& event) {
    if (event.kind != WindowEventKind::close_requested) return;
    log_line("[Window] Close requested — hiding (app stays running)");
    (void)handle.app->hide_window(window_label);
    event.prevent_close();
    set_activation_policy_regular(handle);
    reenable_tap();
    log_line("[Window] Forced activation policy to Regular (CGEventTap protection)");
    try {
        std::thread(reenforce_activation_policy_thread, handle).detach();
    } catch (const std::system_error& error) {
        log_line("[Window] Cannot start the activation policy thread: {}", error.what());
        std::abort();
    }
}

void reenforce_activation_policy_thread(AppHandle handle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    set_activation_policy_regular(handle);
    reenable_tap();
    log_line("[Window] Re-enforced activation policy (delayed)");
}

void on_run_event(const AppHandle& handle, RunEvent event) {
    switch (event) {
        case RunEvent::reopen:
            if (!handle.app->any_window_visible()) {
                log_line("[Window] Dock icon clicked — reopening");
                show_main_window(handle);
            }
            break;
        case RunEvent::main_events_cleared:
            set_activation_policy_regular(handle);
            break;
        case RunEvent::exit_requested:
            break;  // never prevented
    }
}

void on_second_instance(const AppHandle& handle, std::vector<std::string>, std::string) { show_main_window(handle); }
