#include "engine/command_mode.h"

#include "core/events.h"
#include "core/state.h"
#include "engine/app_context.h"
#include "engine/audio_capture.h"
#include "engine/injection.h"
#include "engine/sound_cues.h"
#include "shell/indicator.h"
#include "speech/cloud_client.h"

std::expected<void, std::string> start_command_mode(const AppHandle& app) {
    bool expected = false;
    if (!COMMAND_MODE.compare_exchange_strong(expected, true)) return std::unexpected("Command mode already active");
    auto selection = get_selected_text();
    if (!selection) {
        COMMAND_MODE.store(false);
        return std::unexpected(selection.error());
    }
    if (!*selection) {
        COMMAND_MODE.store(false);
        emit_command_mode_error(app);
        return std::unexpected("No text selected");
    }
    save_foreground_app();
    RECORDING.store(true);
    // A failed capture leaves both flags set; the caller undoes them.
    if (auto started = start_capture(); !started) return std::unexpected(started.error());
    play_sound("Tink");
    show_indicator(app);
    emit_command_mode_started(app, **selection);
    return {};
}

std::expected<std::string, std::string> stop_command_mode(const AppHandle& app) {
    bool expected = true;
    if (!COMMAND_MODE.compare_exchange_strong(expected, false)) return std::unexpected("Command mode not active");
    RECORDING.store(false);

    auto fail = [&](std::string error) {
        hide_indicator(app);
        return std::unexpected(std::move(error));
    };
    auto wav = stop_capture();
    if (!wav) return fail(wav.error());
    auto instruction = transcribe_raw(*wav);
    if (!instruction) return fail(instruction.error());
    auto selection = get_selected_text();
    if (!selection) return fail(selection.error());
    auto result = transform_text(selection->value_or(""), *instruction);
    if (!result) return fail(result.error());
    refocus_previous_app();
    if (auto pasted = inject_text(*result); !pasted) return fail(pasted.error());
    emit_command_mode_completed(app, *result);
    hide_indicator_after_command(app);
    return *result;
}
