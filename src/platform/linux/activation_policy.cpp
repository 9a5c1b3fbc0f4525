#include "platform/activation_policy.h"

// On X11 each window states for itself whether it belongs in the task bar
// (the window definitions' skip-taskbar hints); there is no process-wide
// policy to switch.
std::expected<void, std::string> set_activation_policy(ActivationPolicy) { return {}; }
