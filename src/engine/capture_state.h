#pragma once
// The buffer of the capture that is running, for the level meter and the
// partial transcriptions to read; the capture itself belongs to the dictation
// that opened it (engine/audio_capture.h), which alone puts its buffer here
// and takes it away.
//
// Lock order where locks nest (the level meter and partial transcription
// only): AUDIO_BUFFER, then the SampleBuffer's own lock.
#include <memory>

#include "core/locked.h"
#include "core/sample_buffer.h"

inline Locked<std::shared_ptr<SampleBuffer>> AUDIO_BUFFER;  // null = no capture running

// Back to the start; for the tests' reset of the process state.
inline void reset_capture_state() { AUDIO_BUFFER.take().reset(); }
