#include "engine/command_mode.h"

#include "core/events.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "engine/injection.h"
#include "engine/recording_session.h"
#include "engine/sound_cues.h"
#include "engine/wav.h"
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
Task<std::expected<std::string, DictationError>> recognise_instruction(Capture capture) {
    const bool on_device = audio_stays_on_device();
    if (on_device && !is_model_loaded()) {
        co_await drop_capture(std::move(capture));
        co_return std::unexpected(missing_model_error());
    }
    auto samples = co_await close_capture(std::move(capture));
    if (!samples) co_return std::unexpected(dictation_error(samples.error()));
    if (on_device) {
        auto heard = co_await on_blocking_pool([&] { return transcribe_local(*samples, false); });
        if (!heard) co_return std::unexpected(dictation_error(heard.error()));
        co_return std::move(*heard);
    }
    auto wav = co_await on_blocking_pool([&] { return encode_wav(*samples); });
    if (!wav) co_return std::unexpected(DictationError{FailureNotice::none, wav.error()});
    auto heard = co_await transcribe_raw(*wav);
    if (!heard) co_return std::unexpected(dictation_error(heard.error()));
    co_return std::move(*heard);
}
}  // namespace

Task<std::expected<OpenedCommand, CommandError>> open_command_mode(AppHandle app) {
    PasteTarget target;
    auto selection = co_await on_blocking_pool([&] {
        target = window_in_front();
        return get_selected_text();
    });
    if (!selection) co_return failed(selection.error());
    if (!*selection) {
        emit_command_mode_error(app, NO_TEXT_SELECTED);
        co_return std::unexpected(CommandError{CommandFailure::no_selection, NO_TEXT_SELECTED,
                                               FailureNotice::nothing_selected});
    }
    auto opened = co_await on_blocking_pool(Capture::open);
    if (!opened) co_return failed(opened.error().text, notice_for(opened.error().failure));
    play_sound("Tink");
    show_pill(app);
    emit_command_mode_started(app, **selection);
    co_return OpenedCommand{std::move(*opened), std::move(target), std::move(**selection)};
}

Task<std::expected<std::string, CommandError>> finish_command_mode(AppHandle app, Capture capture,
                                                                   std::string selection) {
    auto fail = [&](DictationError error) {
        hide_indicator(app);
        return failed(std::move(error.text), error.notice);
    };
    play_sound("Purr");
    emit_recording_stopped(app);
    auto instruction = co_await recognise_instruction(std::move(capture));
    if (!instruction) co_return fail(std::move(instruction.error()));
    // Transforming by nothing would replace the selection by whatever the
    // service makes of it.
    if (is_blank(*instruction)) {
        log_line("[Command] No instruction heard — the selection is left as it was");
        hide_indicator(app);
        emit_command_mode_error(app, NO_INSTRUCTION);
        co_return std::unexpected(CommandError{CommandFailure::no_instruction, NO_INSTRUCTION});
    }
    auto result = co_await transform_text(selection, *instruction);
    if (!result) co_return fail(dictation_error(result.error()));
    co_return std::move(*result);
}
