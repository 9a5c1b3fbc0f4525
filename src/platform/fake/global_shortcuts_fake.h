#pragma once
// Scripting the fake global-shortcut service. Calls are recorded as
// "shortcuts.install", "shortcuts.register ctrl+shift+Space" (modifiers in
// the order alt, ctrl, shift, super, then the key code) and
// "shortcuts.unregister_all"; refused registrations get " refused" appended.
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"

std::string describe_combination(const KeyCombination& combination);

// No handler, nothing registered, nothing refused.
void fake_global_shortcuts_reset();

// Registering `combination` fails with `error` (as when another program holds it).
void fake_global_shortcuts_refuse(const KeyCombination& combination, std::string error);
void fake_global_shortcuts_unregister_fails(bool fails);

std::vector<KeyCombination> fake_registered_shortcuts();

// Stands in for the user pressing or releasing a combination: the installed
// handler hears it when the combination is registered. False otherwise.
bool fake_global_shortcuts_fire(const KeyCombination& combination, ShortcutState state);
