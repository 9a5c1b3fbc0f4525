#pragma once
// Scripting the fake window manager. Calls are recorded as "system.window",
// "system.name", "system.title <app name>", "system.activate <identifier>",
// "system.activate_window <id> <identifier>" and "system.press tab|enter".
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

struct FakeFrontApp {
    std::uint64_t window = 0;  // the focused window's id
    std::expected<std::string, std::string> identifier = std::string();
    std::expected<std::string, std::string> name = std::string();
    std::expected<std::string, std::string> title = std::string();
};

// Makes the recorded call of that name (e.g. "system.press tab") throw, as a
// broken back end could; the empty name: none.
void fake_system_events_throw_on(std::string call);

// No window in front; every call answers empty, every window is gone, and
// nothing throws.
void fake_system_events_reset();
void fake_system_events_front(FakeFrontApp front);
// The focused window's id now, as the test's applications see it.
std::uint64_t fake_system_events_focused_window();
// The windows that activate_window finds, each with its identifier; the one
// activated becomes the front window (named by its identifier, no title).
void fake_system_events_windows(std::vector<std::pair<std::uint64_t, std::string>> windows);
// A window manager that takes activation requests and does nothing.
void fake_system_events_ignore_activation(bool ignores);
