#include "platform/global_shortcuts.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/fake/fake_calls.h"
#include "platform/fake/global_shortcuts_fake.h"

namespace {
std::mutex SHORTCUTS_MUTEX;
ShortcutHandler HANDLER;
std::vector<KeyCombination> REGISTERED;
std::map<std::string, std::string> REFUSALS;  // by description
bool UNREGISTER_FAILS = false;
}  // namespace

std::string describe_combination(const KeyCombination& combination) {
    std::string text;
    if (combination.modifiers.alt) text += "alt+";
    if (combination.modifiers.control) text += "ctrl+";
    if (combination.modifiers.shift) text += "shift+";
    if (combination.modifiers.super) text += "super+";
    return text + combination.key;
}

void fake_global_shortcuts_reset() {
    std::lock_guard guard(SHORTCUTS_MUTEX);
    HANDLER = nullptr;
    REGISTERED.clear();
    REFUSALS.clear();
    UNREGISTER_FAILS = false;
}

void fake_global_shortcuts_refuse(const KeyCombination& combination, std::string error) {
    std::lock_guard guard(SHORTCUTS_MUTEX);
    REFUSALS[describe_combination(combination)] = std::move(error);
}

void fake_global_shortcuts_unregister_fails(bool fails) {
    std::lock_guard guard(SHORTCUTS_MUTEX);
    UNREGISTER_FAILS = fails;
}

std::vector<KeyCombination> fake_registered_shortcuts() {
    std::lock_guard guard(SHORTCUTS_MUTEX);
    return REGISTERED;
}

bool fake_global_shortcuts_fire(const KeyCombination& combination, ShortcutState state) {
    ShortcutHandler handler;
    {
        std::lock_guard guard(SHORTCUTS_MUTEX);
        if (std::find(REGISTERED.begin(), REGISTERED.end(), combination) == REGISTERED.end()) return false;
        handler = HANDLER;
    }
    if (!handler) return false;
    handler(combination, state);
    return true;
}

std::expected<void, std::string> install_global_shortcut_service(ShortcutHandler handler) {
    record_fake_call("shortcuts.install");
    std::lock_guard guard(SHORTCUTS_MUTEX);
    HANDLER = std::move(handler);
    return {};
}

std::expected<void, std::string> register_global_shortcut(const KeyCombination& combination) {
    std::string description = describe_combination(combination);
    std::unique_lock guard(SHORTCUTS_MUTEX);
    if (auto refusal = REFUSALS.find(description); refusal != REFUSALS.end()) {
        std::string error = refusal->second;
        guard.unlock();
        record_fake_call("shortcuts.register " + description + " refused");
        return std::unexpected(error);
    }
    if (std::find(REGISTERED.begin(), REGISTERED.end(), combination) != REGISTERED.end()) {
        guard.unlock();
        record_fake_call("shortcuts.register " + description + " refused");
        return std::unexpected(description + " is already registered");
    }
    REGISTERED.push_back(combination);
    guard.unlock();
    record_fake_call("shortcuts.register " + description);
    return {};
}

std::expected<void, std::string> unregister_all_global_shortcuts() {
    std::unique_lock guard(SHORTCUTS_MUTEX);
    if (UNREGISTER_FAILS) {
        guard.unlock();
        record_fake_call("shortcuts.unregister_all failed");
        return std::unexpected(std::string("unregistering failed"));
    }
    REGISTERED.clear();
    guard.unlock();
    record_fake_call("shortcuts.unregister_all");
    return {};
}
