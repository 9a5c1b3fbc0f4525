#pragma once
// The program's own short sound cues.
#include <expected>
#include <string>
#include <string_view>

// Starts playing the cue called `name` ("Tink", "Purr") at half volume and
// returns at once: the player is started and, once finished, collected in the
// background. The error is for a cue that has no sound file.
std::expected<void, std::string> play_cue_sound(std::string_view name);
