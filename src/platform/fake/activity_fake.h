#pragma once
// Scripting the fake activity. Beginnings are recorded as
// "activity.begin <options in hex> <reason>".
#include <string>

// What the next activities report as holding them; "none" at first.
void fake_activity_held_by(std::string held_by);
