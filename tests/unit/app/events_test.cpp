#include <gtest/gtest.h>

#include <functional>

#include "core/events.h"
#include "core/fake/recording_desktop_app.h"

namespace {

TEST(Events, EachEventHasItsNameAndPayloadForm) {
    auto app = std::make_shared<RecordingDesktopApp>();
    AppHandle h{app};
    struct Case {
        std::function<void()> emit;
        const char* name;
        Json payload;
    } cases[] = {
        {[&] { emit_recording_started(h); }, "recording-started", nullptr},
        {[&] { emit_recording_stopped(h); }, "recording-stopped", ""},
        {[&] { emit_recording_refused(h, "Command mode active"); }, "recording-refused", "Command mode active"},
        {[&] { emit_transcription_result(h, "final text"); }, "transcription-result", "final text"},
        {[&] { emit_injection_success(h, "pasted"); }, "injection-success", "pasted"},
        {[&] { emit_injection_failed(h, "the dictated text"); }, "injection-failed", "the dictated text"},
        {[&] { emit_accessibility_required(h); }, "accessibility-required", ""},
        {[&] { emit_command_mode_started(h, "sel"); }, "command-mode-started", "sel"},
        {[&] { emit_command_mode_completed(h, "done"); }, "command-mode-completed", "done"},
        {[&] { emit_command_mode_error(h); }, "command-mode-error", "No text selected"},
        {[&] { emit_fn_key_pressed(h, 3); }, "fn-key-pressed", 3},
        {[&] { emit_fn_key_released(h); }, "fn-key-released", nullptr},
        {[&] { emit_model_download_progress(h, 100); }, "model-download-progress", Json{{"percent", 100}}},
        {[&] { emit_app_conflict(h, "Wispr Flow"); }, "app-conflict", "Wispr Flow"},
    };
    for (const Case& c : cases) {
        c.emit();
        ASSERT_FALSE(app->events().empty());
        EXPECT_EQ(app->events().back().name, c.name);
        EXPECT_EQ(app->events().back().payload.dump(), c.payload.dump()) << c.name;
    }
    EXPECT_EQ(app->events().size(), std::size(cases));
}

TEST(Events, DeliveryFailuresNeverReachTheCaller) {
    struct Throwing : RecordingDesktopApp {
        void emit_to_pages(std::string_view, const Json&) override { throw std::runtime_error("gone"); }
    };
    EXPECT_NO_THROW(emit_recording_started(AppHandle{std::make_shared<Throwing>()}));
    EXPECT_NO_THROW(emit_recording_started(AppHandle{}));
}

}  // namespace
