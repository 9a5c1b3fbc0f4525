#include "engine/capture_state.h"
#include "engine/input_level.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "core/log.h"
#include "core/unicode_text.h"
#include "engine/dictation.h"
#include "speech/cloud_client.h"

namespace {

// Samples copied per hold of the buffer's lock while a partial transcription
// copies the capture, so the audio thread and the level meter wait at most
// for one such piece, never for the whole capture.
constexpr std::size_t COPY_PIECE = 65536;

float level_of(std::span<const float> window) {
    float sum = 0.0f;
    for (const float x : window) sum += x * x;
    const float level = std::sqrt(sum / static_cast<float>(window.size())) * 5.0f;
    if (std::isnan(level)) return 1.0f;
    return std::min(level, 1.0f);
}

// The running capture's buffer; AUDIO_BUFFER is held only to share it.
std::shared_ptr<SampleBuffer> running_buffer() { return AUDIO_BUFFER.copy(); }

// Everything recorded so far, copied a piece at a time. The samples only
// grow while the capture runs; a stop that takes them meanwhile ends the copy.
std::vector<float> copy_samples(SampleBuffer& buffer) {
    std::vector<float> copy;
    for (;;) {
        std::lock_guard guard(buffer.lock);
        const std::vector<float>& samples = buffer.samples;
        if (copy.empty()) copy.reserve(samples.size());
        if (samples.size() <= copy.size()) return copy;
        const std::size_t end = std::min(samples.size(), copy.size() + COPY_PIECE);
        copy.insert(copy.end(), samples.begin() + static_cast<std::ptrdiff_t>(copy.size()),
                    samples.begin() + static_cast<std::ptrdiff_t>(end));
        if (end == samples.size()) return copy;
    }
}

}  // namespace

Json get_audio_level() {
    if (!dictation_recording()) return 0.0f;
    const std::shared_ptr<SampleBuffer> buffer = running_buffer();
    if (!buffer) return 0.0f;
    // The window is copied under the lock; the arithmetic runs after it.
    thread_local std::vector<float> window;
    {
        std::lock_guard guard(buffer->lock);
        const std::vector<float>& samples = buffer->samples;
        if (samples.empty()) return 0.0f;
        const std::size_t length = std::min<std::size_t>(samples.size(), buffer->rate / 20);
        window.assign(samples.end() - static_cast<std::ptrdiff_t>(length), samples.end());
    }
    return level_of(window);
}

std::optional<WavBytes> capture_so_far() {
    if (!dictation_recording()) return std::nullopt;
    const std::shared_ptr<SampleBuffer> buffer = running_buffer();
    if (!buffer) return std::nullopt;
    const std::uint32_t rate = buffer->rate;
    // Resampling and encoding work on the copy with no lock held: neither
    // the level meter nor a stop waits for them.
    std::vector<float> samples = copy_samples(*buffer);
    if (samples.empty()) return std::nullopt;
    if (rate != WAV_SAMPLE_RATE) {
        samples = resample_to_16k(samples, rate);
        if (samples.empty()) return std::nullopt;
    }
    std::expected<WavBytes, std::string> wav = encode_wav(samples);
    if (!wav || wav->size() < MIN_PARTIAL_WAV_BYTES) return std::nullopt;
    return std::move(*wav);
}

Task<Json> stream_chunk() {
    const std::optional<WavBytes> wav = co_await on_blocking_pool(capture_so_far);
    if (!wav) co_return nullptr;
    const auto text = co_await transcribe_raw(*wav);
    if (!text) {
        log_line("Streaming chunk error: {}", text.error().text);
        co_return nullptr;
    }
    if (is_blank(*text)) co_return nullptr;
    co_return *text;
}
