#pragma once
// Scripting the fake window manager. Calls are recorded as
// "system.identifier", "system.name", "system.title <app name>",
// "system.activate <identifier>" and "system.press tab|enter".
#include <expected>
#include <string>

struct FakeFrontApp {
    std::expected<std::string, std::string> identifier = std::string();
    std::expected<std::string, std::string> name = std::string();
    std::expected<std::string, std::string> title = std::string();
};

// Makes the recorded call of that name (e.g. "system.press tab") throw, as a
// broken back end could; the empty name: none.
void fake_system_events_throw_on(std::string call);

// No window in front; every call answers empty; nothing throws.
void fake_system_events_reset();
void fake_system_events_front(FakeFrontApp front);
