#include "platform/system_events.h"

#include <mutex>
#include <stdexcept>

#include "platform/fake/fake_calls.h"
#include "platform/fake/system_events_fake.h"

namespace {
std::mutex FRONT_MUTEX;
FakeFrontApp FRONT;
std::vector<std::pair<std::uint64_t, std::string>> WINDOWS;
bool IGNORES_ACTIVATION = false;

std::string THROWING_CALL;  // guarded by FRONT_MUTEX

FakeFrontApp front() {
    std::lock_guard guard(FRONT_MUTEX);
    return FRONT;
}

void record_or_throw(const std::string& call) {
    record_fake_call(call);
    std::lock_guard guard(FRONT_MUTEX);
    if (!THROWING_CALL.empty() && THROWING_CALL == call) throw std::runtime_error(call + " failed");
}
}  // namespace

void fake_system_events_throw_on(std::string call) {
    std::lock_guard guard(FRONT_MUTEX);
    THROWING_CALL = std::move(call);
}

void fake_system_events_reset() {
    std::lock_guard guard(FRONT_MUTEX);
    THROWING_CALL.clear();
    FRONT = {};
    WINDOWS.clear();
    IGNORES_ACTIVATION = false;
}

std::uint64_t fake_system_events_focused_window() { return front().window; }

void fake_system_events_windows(std::vector<std::pair<std::uint64_t, std::string>> windows) {
    std::lock_guard guard(FRONT_MUTEX);
    WINDOWS = std::move(windows);
}

void fake_system_events_front(FakeFrontApp next) {
    std::lock_guard guard(FRONT_MUTEX);
    FRONT = std::move(next);
}

std::expected<FrontWindow, std::string> front_window() {
    record_or_throw("system.window");
    FakeFrontApp now = front();
    if (!now.identifier) return std::unexpected(now.identifier.error());
    return FrontWindow{now.window, *now.identifier, now.name.value_or("")};
}

std::expected<std::string, std::string> front_app_name() {
    record_fake_call("system.name");
    return front().name;
}

std::expected<std::string, std::string> front_window_title(std::string_view app_name) {
    record_fake_call("system.title " + std::string(app_name));
    return front().title;
}

std::expected<void, std::string> activate_app(std::string_view identifier) {
    record_or_throw("system.activate " + std::string(identifier));
    return {};
}

std::expected<void, ActivationError> activate_window(std::uint64_t id, std::string_view identifier) {
    record_fake_call("system.activate_window " + std::to_string(id) + " " + std::string(identifier));
    std::lock_guard guard(FRONT_MUTEX);
    for (const auto& [window, owner] : WINDOWS) {
        if (window != id || owner != identifier) continue;
        // The window manager obeys at once, unless the test said it would not.
        if (!IGNORES_ACTIVATION) FRONT = FakeFrontApp{.window = id, .identifier = owner, .name = owner, .title = ""};
        return {};
    }
    return std::unexpected(ActivationError{ActivationFailure::window_gone, "The window is gone"});
}

void fake_system_events_ignore_activation(bool ignores) {
    std::lock_guard guard(FRONT_MUTEX);
    IGNORES_ACTIVATION = ignores;
}

std::expected<void, std::string> press_key(NamedKey key) {
    record_or_throw(key == NamedKey::tab ? "system.press tab" : "system.press enter");
    return {};
}
