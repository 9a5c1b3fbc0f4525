#include "engine/command_mode.h"

#include "core/events.h"
#include "core/runtime.h"
#include "core/state.h"
#include "engine/app_context.h"
#include "engine/audio_capture.h"
#include "engine/capture_control.h"
#include "engine/injection.h"
#include "engine/sound_cues.h"
#include "shell/indicator.h"
#include "speech/cloud_client.h"

Task<std::expected<void, std::string>> start_command_mode(AppHandle app) {
    bool expected = false;
    if (!COMMAND_MODE.compare_exchange_strong(expected, true)) co_return std::unexpected("Command mode already active");
    // Held from the claim on, so a stop waits for the selection and the
    // microphone instead of finding nothing to stop.
    StartUnderWay under_way;
    auto selection = co_await on_blocking_pool(get_selected_text);
    if (!selection) {
        COMMAND_MODE.store(false);
        co_return std::unexpected(selection.error());
    }
    if (!*selection) {
        COMMAND_MODE.store(false);
        emit_command_mode_error(app);
        co_return std::unexpected("No text selected");
    }
    save_foreground_app();
    RECORDING.store(true);
    // A failed capture leaves both flags set; the caller undoes them.
    if (auto started = co_await open_capture(); !started) co_return std::unexpected(started.error());
    play_sound("Tink");
    show_indicator(app);
    emit_command_mode_started(app, **selection);
    co_return std::expected<void, std::string>{};
}

Task<std::expected<std::string, std::string>> stop_command_mode(AppHandle app) {
    co_await wait_for_starts();
    bool expected = true;
    if (!COMMAND_MODE.compare_exchange_strong(expected, false)) co_return std::unexpected("Command mode not active");
    RECORDING.store(false);

    auto fail = [&](std::string error) {
        hide_indicator(app);
        return std::unexpected(std::move(error));
    };
    auto wav = co_await close_capture();
    if (!wav) co_return fail(wav.error());
    auto instruction = co_await transcribe_raw(*wav);
    if (!instruction) co_return fail(instruction.error());
    auto selection = co_await on_blocking_pool(get_selected_text);
    if (!selection) co_return fail(selection.error());
    auto result = co_await transform_text(selection->value_or(""), *instruction);
    if (!result) co_return fail(result.error());
    co_await on_blocking_pool([] { refocus_previous_app(); });
    if (auto pasted = co_await on_blocking_pool([&] { return inject_text(*result); }); !pasted)
        co_return fail(pasted.error());
    emit_command_mode_completed(app, *result);
    hide_indicator_after_command(app);
    co_return *result;
}
