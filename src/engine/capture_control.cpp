#include "engine/capture_control.h"

#include "engine/capture_state.h"
#include "engine/audio_capture.h"

Task<std::expected<void, CaptureError>> open_capture() {
    co_return co_await on_blocking_pool([] { return start_capture(); });
}

Task<std::expected<WavBytes, CaptureError>> close_capture() { co_return stop_capture(); }

Task<void> drop_capture_stream() {
    co_await on_blocking_pool([] { AUDIO_STREAM.take().reset(); });
}
