#pragma once
// Scripting the fake screens; each call of screens() is recorded as "screens".
#include <expected>
#include <string>
#include <vector>

#include "platform/screens.h"

// What screens() answers from now on; reset gives an empty list.
void fake_screens_set(std::expected<std::vector<ScreenFrames>, std::string> answer);
void fake_screens_reset();
