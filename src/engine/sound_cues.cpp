#include "engine/sound_cues.h"

#include "platform/sounds.h"
#include "shell/settings_store.h"

void play_sound(std::string_view name) {
    if (current_settings().sound_enabled) (void)play_cue_sound(name);
}
