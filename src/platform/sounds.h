#pragma once
// The program's own short sound cues.
#include <expected>
#include <string>
#include <string_view>

// Starts playing the cue called `name` ("Tink", "Purr") at half volume and
// returns at once; the finished player is collected in the background.
std::expected<void, std::string> play_cue_sound(std::string_view name);
