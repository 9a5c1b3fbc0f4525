#pragma once
// The running capture: its device rate, the buffer the stream fills and the
// stream itself.
//
// Lock order where locks nest (the level meter and partial transcription
// only): AUDIO_BUFFER, then the SampleBuffer's own lock, then SAMPLE_RATE.
#include <cstdint>
#include <memory>

#include "core/locked.h"
#include "core/sample_buffer.h"

class AudioInputStream;  // a running capture; dropping the last owner stops it (platform audio_input)

inline Locked<std::uint32_t> SAMPLE_RATE{16000};
inline Locked<std::shared_ptr<SampleBuffer>> AUDIO_BUFFER;      // null = absent
inline Locked<std::shared_ptr<AudioInputStream>> AUDIO_STREAM;  // null = absent

// Back to the start; for the tests' reset of the process state. The stream is
// dropped outside its lock, as a stop does.
inline void reset_capture_state() {
    AUDIO_STREAM.take().reset();
    AUDIO_BUFFER.take().reset();
    SAMPLE_RATE.set(16000);
}
