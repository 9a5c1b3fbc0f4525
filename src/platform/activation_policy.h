#pragma once
// Whether the program shows itself as a regular application (task switcher,
// dock) or as an accessory living in the tray.
#include <expected>
#include <string>

enum class ActivationPolicy {
    regular,
    accessory,
    prohibited,
};

// Applies the policy. Windows on X11 carry their own task-bar hints, so there
// is nothing process-wide to change there and this always succeeds.
std::expected<void, std::string> set_activation_policy(ActivationPolicy policy);
