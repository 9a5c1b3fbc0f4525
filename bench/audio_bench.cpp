// Figures per call for the work done on a capture: resampling and encoding a
// 60 s recording at 48 kHz (once per stop, and on every partial
// transcription), and the level meter, which two pages poll every 50-67 ms
// each.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/fake/recording_desktop_app.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/capture_state.h"
#include "engine/input_level.h"
#include "engine/wav.h"
#include "platform/fake/audio_input_fake.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double microseconds_per_call(int calls, F&& f) {
    const auto started = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    const std::chrono::duration<double, std::micro> elapsed = Clock::now() - started;
    return elapsed.count() / calls;
}

std::vector<float> speech_like(std::size_t n, std::uint32_t rate) {
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
    }
    return samples;
}

}  // namespace

int main() {
    constexpr std::uint32_t rate = 48000;
    const std::vector<float> capture = speech_like(60 * rate, rate);
    std::size_t sink = 0;

    const double resample_us = microseconds_per_call(20, [&] { sink += resample_to_16k(capture, rate).size(); });
    const std::vector<float> resampled = resample_to_16k(capture, rate);
    const double encode_us = microseconds_per_call(20, [&] { sink += encode_wav(resampled).value().size(); });
    const double both_us =
        microseconds_per_call(20, [&] { sink += encode_wav(resample_to_16k(capture, rate)).value().size(); });
    const std::vector<float> capture_44k = speech_like(60 * 44100, 44100);
    const double resample_44k_us =
        microseconds_per_call(20, [&] { sink += resample_to_16k(capture_44k, 44100).size(); });

    std::printf("60 s capture at 48 kHz (%zu samples):\n", capture.size());
    std::printf("  resample_to_16k            %8.2f ms/call\n", resample_us / 1000);
    std::printf("  encode_wav                 %8.2f ms/call (%zu bytes)\n", encode_us / 1000, 44 + 2 * resampled.size());
    std::printf("  resample + encode          %8.2f ms/call\n", both_us / 1000);
    std::printf("  resample_to_16k at 44.1 kHz %7.2f ms/call\n", resample_44k_us / 1000);

    // The running capture as the level meter and the partial transcription
    // see it: a dictation started as the pages start one, on the fake
    // microphone, which has delivered the 60 s capture.
    fake_audio_input::set_config(InputConfig{rate, 1, SampleFormat::f32});
    if (auto started = wait_for_task(start_recording(AppHandle{std::make_shared<RecordingDesktopApp>()})); !started) {
        std::printf("cannot start a dictation: %s\n", started.error().c_str());
        return 1;
    }
    if (!fake_audio_input::push_f32(capture)) {
        std::printf("the fake microphone took no samples\n");
        return 1;
    }
    const std::shared_ptr<SampleBuffer> buffer = AUDIO_BUFFER.copy();

    const double chunk_us = microseconds_per_call(10, [&] { sink += capture_so_far().value().size(); });
    std::printf("  capture_so_far (copy + resample + encode) %.2f ms/call\n", chunk_us / 1000);

    float level_sum = 0.0f;
    const double level_us = microseconds_per_call(200000, [&] { level_sum += get_audio_level().get<float>(); });
    std::printf("get_audio_level, 48 kHz window of 2400 samples:\n");
    std::printf("  one caller                 %8.3f us/call\n", level_us);

    // Two pages polling at once while the audio thread appends 512-frame
    // blocks through the capture's callback; the buffer is cut back now and
    // then so the figures stay those of a 60 s capture.
    std::atomic<bool> stop{false};
    std::thread appender([&] {
        const std::vector<float> block(512, 0.1f);
        while (!stop.load()) {
            (void)fake_audio_input::push_f32(block);
            std::lock_guard guard(buffer->lock);
            if (buffer->samples.size() > capture.size() + 48000) buffer->samples.resize(capture.size());
        }
    });
    double contended_us[2] = {0, 0};
    std::thread pages[2];
    for (int p = 0; p < 2; ++p) {
        pages[p] = std::thread([&, p] {
            float local = 0.0f;
            contended_us[p] = microseconds_per_call(100000, [&] { local += get_audio_level().get<float>(); });
            sink += static_cast<std::size_t>(local);
        });
    }
    for (auto& page : pages) page.join();
    stop.store(true);
    appender.join();
    std::printf("  two callers + appending    %8.3f / %.3f us/call\n", contended_us[0], contended_us[1]);

    // Keeps the measured work from being optimised away.
    std::printf("(checksum %zu %.1f)\n", sink, static_cast<double>(level_sum));
    return 0;
}
