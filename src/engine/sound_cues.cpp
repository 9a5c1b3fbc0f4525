#include "engine/sound_cues.h"

#include "platform/sounds.h"

void play_sound(std::string_view name) { (void)play_cue_sound(name); }
