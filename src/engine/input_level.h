#pragma once
// Looking into the running capture without stopping it: the input level for
// the level meter and the transcription of everything recorded so far.
#include <optional>

#include "core/json.h"
#include "core/runtime.h"
#include "engine/wav.h"

// Page command get_audio_level: the level of the last 50 ms, 0.0 to 1.0.
// Answered on the main thread: it copies the window under the buffer's lock
// and computes after, and never waits for a partial transcription's work.
Json get_audio_level();

// Page command stream_chunk: the text of the capture so far, or null. Copies
// and encodes on the blocking pool, then awaits the cloud; never fails.
Task<Json> stream_chunk();

// The capture so far as a WAV recording, when a capture runs and it is long
// enough (96,000 bytes) to be worth sending. Holds no lock while it resamples
// and encodes.
std::optional<WavBytes> capture_so_far();

inline constexpr std::size_t MIN_PARTIAL_WAV_BYTES = 96'000;
