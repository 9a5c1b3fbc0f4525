#include "engine/capture_control.h"

#include <asio/redirect_error.hpp>
#include <memory>

#include "engine/audio_capture.h"
#include "engine/capture_state.h"

namespace {
// Session strand only, so plain values suffice.
int STARTS_UNDER_WAY = 0;
// Expires never; cancelled when the last start under way ends, which wakes
// every waiting stop.
std::shared_ptr<asio::steady_timer> STARTS_DONE;
}  // namespace

StartUnderWay::StartUnderWay() {
    if (STARTS_UNDER_WAY++ == 0)
        STARTS_DONE = std::make_shared<asio::steady_timer>(session_executor(), asio::steady_timer::time_point::max());
}

StartUnderWay::~StartUnderWay() {
    if (--STARTS_UNDER_WAY == 0) STARTS_DONE->cancel();
}

Task<void> wait_for_starts() {
    while (STARTS_UNDER_WAY > 0) {
        std::shared_ptr<asio::steady_timer> done = STARTS_DONE;
        std::error_code cancelled;
        co_await done->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
    }
}

Task<std::expected<void, std::string>> open_capture() {
    co_return co_await on_blocking_pool([] { return start_capture(); });
}

Task<std::expected<WavBytes, std::string>> close_capture() { co_return stop_capture(); }

Task<void> drop_capture_stream() {
    co_await on_blocking_pool([] { AUDIO_STREAM.take().reset(); });
}
