#include "engine/input_level.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "core/log.h"
#include "core/unicode_text.h"
#include "core/state.h"
#include "speech/cloud_client.h"

namespace {

float level_of(std::span<const float> window) {
    float sum = 0.0f;
    for (const float x : window) sum += x * x;
    const float level = std::sqrt(sum / static_cast<float>(window.size())) * 5.0f;
    if (std::isnan(level)) return 1.0f;
    return std::min(level, 1.0f);
}

}  // namespace

Json get_audio_level() {
    if (!RECORDING.load()) return 0.0f;
    const float level = AUDIO_BUFFER.with([](const std::shared_ptr<SampleBuffer>& slot) {
        if (!slot) return 0.0f;
        std::lock_guard guard(slot->lock);
        const std::vector<float>& samples = slot->samples;
        if (samples.empty()) return 0.0f;
        const std::uint32_t rate = SAMPLE_RATE.copy();
        const std::size_t window = std::min<std::size_t>(samples.size(), rate / 20);
        return level_of(std::span(samples).last(window));
    });
    return level;
}

std::optional<WavBytes> capture_so_far() {
    if (!RECORDING.load()) return std::nullopt;
    // AUDIO_BUFFER stays locked until the copy is encoded, so a stop waits for
    // it; the buffer's own lock is held for the copy only.
    std::optional<WavBytes> wav = AUDIO_BUFFER.with([](const std::shared_ptr<SampleBuffer>& slot) -> std::optional<WavBytes> {
        if (!slot) return std::nullopt;
        std::vector<float> samples;
        {
            std::lock_guard guard(slot->lock);
            samples = slot->samples;
        }
        if (samples.empty()) return std::nullopt;
        const std::uint32_t rate = SAMPLE_RATE.copy();
        if (rate != WAV_SAMPLE_RATE) {
            samples = resample_to_16k(samples, rate);
            if (samples.empty()) return std::nullopt;
        }
        std::expected<WavBytes, std::string> encoded = encode_wav(samples);
        if (!encoded) return std::nullopt;
        return std::move(*encoded);
    });
    if (!wav || wav->size() < MIN_PARTIAL_WAV_BYTES) return std::nullopt;
    return wav;
}

Json stream_chunk() {
    const std::optional<WavBytes> wav = capture_so_far();
    if (!wav) return nullptr;
    const std::expected<std::string, std::string> text = transcribe_raw(*wav);
    if (!text) {
        log_line("Streaming chunk error: {}", text.error());
        return nullptr;
    }
    if (is_blank(*text)) return nullptr;
    return *text;
}
