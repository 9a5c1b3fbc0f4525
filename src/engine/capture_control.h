#pragma once
// Opening and closing the microphone from the session strand. Opening runs
// on the blocking pool, since a sound server may take a second to open a
// stream; closing runs on the strand itself: dropping a stream only ends its
// delivery (the device is let go in the background), and the resampling and
// encoding that follow are the stop's own work.
//
// Everything here is called on the session strand only.
#include <expected>
#include <string>

#include "core/runtime.h"
#include "engine/capture_error.h"
#include "engine/wav.h"

// start_capture on the blocking pool.
Task<std::expected<void, CaptureError>> open_capture();

// stop_capture, on the calling strand: the text waits for no hand-over.
Task<std::expected<WavBytes, CaptureError>> close_capture();

// Drops the running stream, if any, on the blocking pool.
Task<void> drop_capture_stream();
