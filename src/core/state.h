#pragma once
// The dictation flags and counters still kept here until the engine's
// dictation owner holds them; every other process-wide value lives with the
// layer that owns it. Each is a sequentially consistent atomic, constant-
// initialised, and lives until the process ends.
#include <atomic>
#include <cstdint>

inline std::atomic<bool> RECORDING{false};
inline std::atomic<bool> PROCESSING{false};
inline std::atomic<bool> COMMAND_MODE{false};
inline std::atomic<std::uint8_t> DICTATION_MODE{0};
inline std::atomic<std::uint32_t> INJECT_FAIL_COUNT{0};
