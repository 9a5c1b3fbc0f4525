#pragma once
// Looking into the running capture without stopping it: the input level for
// the level meter and the transcription of everything recorded so far.
#include <optional>

#include "core/json.h"
#include "engine/wav.h"

// Page command get_audio_level: the level of the last 50 ms, 0.0 to 1.0.
Json get_audio_level();

// Page command stream_chunk: the text of the capture so far, or null. Blocks
// its task while the cloud service answers; never fails.
Json stream_chunk();

// The capture so far as a WAV recording, when a capture runs and it is long
// enough (96,000 bytes) to be worth sending.
std::optional<WavBytes> capture_so_far();

inline constexpr std::size_t MIN_PARTIAL_WAV_BYTES = 96'000;
