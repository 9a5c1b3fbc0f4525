#include "recorded_dictation_inputs.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/runtime.h"
#include "engine/dictation.h"
#include "fmt/core.h"
#include "platform/fake/fake_calls.h"

namespace {
std::mutex MUTEX;
std::map<std::string, AppHandle> HANDLES;
std::vector<std::string> INPUTS;

std::string_view trigger_name(Trigger trigger) {
    switch (trigger) {
        case Trigger::push_to_talk: return "push_to_talk";
        case Trigger::toggle: return "toggle";
        case Trigger::fn_key: return "fn_key";
        case Trigger::modifier_hold: return "modifier_hold";
        case Trigger::page: return "page";
    }
    return "?";
}

void record(const std::string& key, const std::string& input, const AppHandle& handle) {
    std::lock_guard guard(MUTEX);
    HANDLES[key] = handle;
    INPUTS.push_back(input);
    record_fake_call("dictation " + input);
}
}  // namespace

void dictate_pressed(const AppHandle& app, Trigger trigger, std::uint8_t fn_mode) {
    std::string key = fmt::format("press {}", trigger_name(trigger));
    record(key, trigger == Trigger::fn_key ? fmt::format("{} mode={}", key, fn_mode) : key, app);
}

void dictate_released(const AppHandle& app, Trigger trigger, Release release, std::chrono::milliseconds) {
    std::string key = fmt::format("release {}", trigger_name(trigger));
    record(key, release == Release::too_short ? key + " too_short" : key, app);
}

void command_pressed(const AppHandle& app) { record("command press", "command press", app); }

void trigger_withdrawn(const AppHandle& app, Trigger trigger) {
    std::string key = fmt::format("withdrawn {}", trigger_name(trigger));
    record(key, key, app);
}

std::optional<AppHandle> handle_given_to(const std::string& name) {
    std::lock_guard guard(MUTEX);
    auto found = HANDLES.find(name);
    if (found == HANDLES.end()) return std::nullopt;
    return found->second;
}

void forget_dictation_inputs() {
    std::lock_guard guard(MUTEX);
    HANDLES.clear();
    INPUTS.clear();
}

std::vector<std::string> dictation_inputs() {
    std::lock_guard guard(MUTEX);
    return INPUTS;
}
