#pragma once
// A test-only dictation owner: each input the hotkey handlers hand it is
// recorded as a fake call ("dictation press fn_key mode=2", "dictation release
// modifier_hold too_short", "dictation command press", "dictation withdrawn
// modifier_hold") together with the handle it came with.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"

// The handle of the last input recorded under `name` ("press fn_key", ...).
std::optional<AppHandle> handle_given_to(const std::string& name);
// Forgets the handles and the inputs.
void forget_dictation_inputs();

// The inputs recorded since the last forget, in order.
std::vector<std::string> dictation_inputs();
