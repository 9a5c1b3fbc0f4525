#pragma once
// Scripting and inspection of the fake input device. The default script is
// one mono 16 kHz signed 16-bit device whose streams build and start.
// Pushed blocks reach the newest started stream on the caller's thread, as
// the audio system's thread would deliver them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/audio_input.h"

namespace fake_audio_input {

void reset();
void set_device(std::optional<InputDevice> device);
void set_config(std::expected<InputConfig, std::string> config);
void fail_build(std::string error);
void fail_start(std::string error);

// A microphone slow to open: while held, a stream's start waits until
// release_starts. wait_for_held_start answers whether a start is waiting.
void hold_starts();
void release_starts();
bool wait_for_held_start(std::chrono::milliseconds limit);

// Streams that exist (built and not yet dropped) and of those the started ones.
std::size_t live_streams();
std::size_t running_streams();
std::size_t streams_built();

// Deliver one block to the newest running stream; false when none runs, it
// has failed, or the block's type is not the stream's format.
bool push_i16(std::span<const std::int16_t> block);
bool push_u16(std::span<const std::uint16_t> block);
bool push_f32(std::span<const float> block);
// Fail the newest running stream, as a vanished device does: it delivers no
// more blocks and reports its first error once, when it is dropped.
bool raise_error(const std::string& text);

}  // namespace fake_audio_input
