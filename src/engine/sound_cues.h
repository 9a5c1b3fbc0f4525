#pragma once
// The short sounds that mark the start ("Tink") and the stop ("Purr") of a
// recording.
#include <string_view>

// Starts the cue and returns at once, unless the user turned the sounds off;
// a cue that cannot be played is silently skipped. Callable from any thread.
void play_sound(std::string_view name);
