#pragma once
// What the core asks of the running desktop application. The GTK/WebKit shell
// implements it; tests use a recording implementation. Every operation may be
// called from any thread: the shell carries it out on the main thread, and
// the calls that answer wait for it there.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/window_definition.h"

// Pointer events of the tray icon, in the order whose position the tray log
// line prints.
enum class TrayEventKind { click, double_click, enter, move, leave };

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TrayMenu {
    std::vector<TrayMenuItem> items;  // in menu order
    std::string tooltip;
    std::function<void(std::string_view item_id)> on_menu;
    // Called only by tray back ends that report pointer events.
    std::function<void(TrayEventKind)> on_icon_event;
};

// Another program's window: its X id and its program's identifier (its
// window class).
struct OtherWindow {
    std::uint64_t id = 0;
    std::string identifier;
};

// A monitor in the desktop's coordinate space, in physical pixels.
struct Monitor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;  // physical pixels per point
};

class DesktopApp {
public:
    virtual ~DesktopApp() = default;
    // Sends an event to every page of every window and returns at once; a
    // failure to deliver is ignored.
    virtual void emit_to_pages(std::string_view event, const Json& payload) = 0;

    // Windows by label.
    virtual bool has_window(std::string_view label) = 0;
    virtual std::expected<bool, std::string> is_window_visible(std::string_view label) = 0;
    virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> unminimize_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> hide_window(std::string_view label) = 0;
    virtual bool any_window_visible() = 0;
    // Makes a further window (an existing label is an error); its page gets
    // the bridge and every later event like the windows made at start.
    virtual std::expected<void, std::string> create_window(const WindowDefinition& definition) = 0;

    // Floating windows (the recording indicator): where they go, and that
    // they stay above everything and let the pointer through.
    // The monitors in the desktop's order; an error when they cannot be asked.
    virtual std::expected<std::vector<Monitor>, std::string> available_monitors() = 0;
    // The window's top-left corner, in physical pixels.
    virtual std::expected<void, std::string> set_window_position(std::string_view label, std::int32_t x,
                                                                 std::int32_t y) = 0;
    virtual std::expected<void, std::string> set_window_always_on_top(std::string_view label, bool on_top) = 0;
    // When ignoring, clicks and pointer motion reach the windows below.
    virtual std::expected<void, std::string> set_window_ignore_cursor_events(std::string_view label,
                                                                             bool ignore) = 0;
    // The address of the page the window shows now.
    virtual std::expected<std::string, std::string> window_page_address(std::string_view label) = 0;

    // Raises the program's main window above other programs' windows.
    virtual std::expected<void, std::string> bring_to_front() = 0;

    // The other program's window that was active last, so while one of ours
    // is in front, the one the user was working in before; id 0 when none was
    // seen.
    virtual OtherWindow last_other_window() = 0;

    // Adds the menu, tooltip and handlers to the configured tray icon.
    virtual std::expected<void, std::string> create_tray(TrayMenu menu) = 0;

    // Runs `work` on the main thread later (or now, when called there) without waiting.
    virtual void run_on_main_thread(std::function<void()> work) = 0;

    // Ends the event loop; the process exits with `code`.
    virtual void request_exit(int code) = 0;
};
