#pragma once
// Asks PulseAudio itself whether it has a default sink and a default source.
// RtAudio 5.2.0 copies both names of the server's answer into strings without
// looking, so any probe of it crashes while either is missing (the only
// headset unplugged, every source gone); the input side asks this first.

// True when the sound server answers within a second and names both.
bool pulse_has_default_devices();
