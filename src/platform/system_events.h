#pragma once
// Facts about other applications' windows, and actions on them, as the
// window manager knows them. An error means the desktop could not be asked at
// all; an empty text means it gave no answer.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// The focused window: its X id, the identifier of the application owning it
// (its window class) and the name of its process. Id 0 and empty texts when
// no window has the focus.
struct FrontWindow {
    std::uint64_t id = 0;
    std::string identifier;
    std::string process_name;
};
std::expected<FrontWindow, std::string> front_window();

// The process name of the application owning the focused window, empty when
// no window has the focus.
std::expected<std::string, std::string> front_app_name();

// The title of the front-most window of the application whose process name is
// `app_name`, empty when it has none.
std::expected<std::string, std::string> front_window_title(std::string_view app_name);

// Asks the window manager to bring the front-most window of the application
// with `identifier` to the front and focus it; does not wait for it to happen.
std::expected<void, std::string> activate_app(std::string_view identifier);

// Why a window could not be asked to come to the front.
enum class ActivationFailure {
    window_gone,          // no window `id` of that application exists any more
    desktop_unreachable,  // the window manager could not be asked at all
};
struct ActivationError {
    ActivationFailure kind;
    std::string text;
};

// The same for the window `id` itself, while it is still a window of the
// application with `identifier` (an id is handed out again once its window
// is gone).
std::expected<void, ActivationError> activate_window(std::uint64_t id, std::string_view identifier);

enum class NamedKey {
    tab,
    enter,
};

// Presses and releases `key` in the focused window, after letting go of any
// modifiers the user still holds.
std::expected<void, std::string> press_key(NamedKey key);
