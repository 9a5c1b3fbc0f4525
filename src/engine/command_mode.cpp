#include "engine/command_mode.h"

#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/unicode_text.h"
#include "engine/app_context.h"
#include "engine/capture_control.h"
#include "engine/injection.h"
#include "engine/recording_session.h"
#include "engine/sound_cues.h"
#include "shell/indicator.h"
#include "speech/cloud_client.h"
#include "speech/local_stt.h"

namespace {
constexpr const char* NO_TEXT_SELECTED = "No text selected";
constexpr const char* NO_INSTRUCTION = "No instruction heard";

std::unexpected<CommandError> failed(std::string text, FailureNotice notice = FailureNotice::none) {
    return std::unexpected(CommandError{CommandFailure::failed, std::move(text), notice});
}

// Through the cloud, or on the device when no audio may leave the machine.
Task<std::expected<std::string, DictationError>> recognise_instruction() {
    if (!audio_stays_on_device()) {
        auto wav = co_await close_capture();
        if (!wav) co_return std::unexpected(dictation_error(wav.error()));
        auto heard = co_await transcribe_raw(*wav);
        if (!heard) co_return std::unexpected(dictation_error(heard.error()));
        co_return std::move(*heard);
    }
    if (!is_model_loaded()) {
        co_await drop_capture_stream();
        drop_recorded_audio();
        co_return std::unexpected(missing_model_error());
    }
    auto samples = co_await take_16k_capture();
    if (!samples) co_return std::unexpected(dictation_error(samples.error()));
    auto heard = co_await on_blocking_pool([&] { return transcribe_local(*samples, false); });
    if (!heard) co_return std::unexpected(dictation_error(heard.error()));
    co_return std::move(*heard);
}
}  // namespace

Task<std::expected<void, CommandError>> open_command_mode(AppHandle app) {
    auto selection = co_await on_blocking_pool(get_selected_text);
    if (!selection) co_return failed(selection.error());
    if (!*selection) {
        emit_command_mode_error(app, NO_TEXT_SELECTED);
        co_return std::unexpected(CommandError{CommandFailure::no_selection, NO_TEXT_SELECTED});
    }
    save_foreground_app();
    if (auto started = co_await open_capture(); !started) {
        co_await drop_capture_stream();
        drop_recorded_audio();
        co_return failed(started.error().text, notice_for(started.error().failure));
    }
    play_sound("Tink");
    show_pill(app);
    emit_command_mode_started(app, **selection);
    co_return std::expected<void, CommandError>{};
}

Task<std::expected<std::string, CommandError>> finish_command_mode(AppHandle app) {
    auto fail = [&](DictationError error) {
        hide_indicator(app);
        return failed(std::move(error.text), error.notice);
    };
    // Ends the run with nothing transformed; the pages hear why.
    auto refuse = [&](CommandFailure kind, const char* text) {
        hide_indicator(app);
        emit_command_mode_error(app, text);
        return std::unexpected(CommandError{kind, text});
    };
    auto instruction = co_await recognise_instruction();
    if (!instruction) co_return fail(std::move(instruction.error()));
    // Transforming by nothing would replace the selection by whatever the
    // service makes of it.
    if (is_blank(*instruction)) {
        log_line("[Command] No instruction heard — the selection is left as it was");
        co_return refuse(CommandFailure::no_instruction, NO_INSTRUCTION);
    }
    auto selection = co_await on_blocking_pool(get_selected_text);
    if (!selection) co_return fail({FailureNotice::none, selection.error()});
    // Transforming nothing would paste the service's answer to nothing where
    // the cursor stands.
    if (!*selection) co_return refuse(CommandFailure::no_selection, NO_TEXT_SELECTED);
    auto result = co_await transform_text(**selection, *instruction);
    if (!result) co_return fail(dictation_error(result.error()));
    co_await on_blocking_pool([] { refocus_previous_app(); });
    if (auto pasted = co_await on_blocking_pool([&] { return inject_text(*result); }); !pasted)
        co_return fail({FailureNotice::none, pasted.error().text});
    emit_command_mode_completed(app, *result);
    co_return *result;
}
