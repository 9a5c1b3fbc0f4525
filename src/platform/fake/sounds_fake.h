#pragma once
// Scripting the fake sound player. Plays are recorded as "sound.play <name>".

// Whether starting a cue fails ("No player").
void fake_sounds_fail(bool fails);
