#pragma once
// Scripting the fake permissions. Accessibility checks are recorded as
// "permissions.accessibility".
#include <vector>

// Everything granted.
void fake_permissions_reset();

// The answers of the next accessibility checks, in order; the last one
// repeats once the list is used up.
void fake_permissions_accessibility_answers(std::vector<bool> answers);
void fake_permissions_input_monitoring(bool allowed);
