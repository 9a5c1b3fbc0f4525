#include "engine/trigger_reports.h"

#include <string_view>

#include "core/events.h"
#include "core/log.h"
#include "engine/key_listener.h"

namespace {
struct TriggerLines {
    std::string_view start;          // when a press starts a dictation
    std::string_view stop;           // when a release (or second press) ends it
    std::string_view start_failure;  // "{}" takes the error
    std::string_view stop_failure;
    std::string_view paste_failure;
};

const TriggerLines& lines_of(Trigger trigger) {
    static const TriggerLines PUSH_TO_TALK{"[PTT] Hold — start recording", "[PTT] Release — stop + transcribe + inject",
                                           "Failed to start: {}", "[Inject] stop_recording error: {}",
                                           "[Inject] FAILED: {}"};
    static const TriggerLines TOGGLE{"[Toggle] Press — start recording", "[Toggle] Press — stop + transcribe + inject",
                                     "Failed to start: {}", "Failed to stop: {}", "Failed to inject: {}"};
    static const TriggerLines FN_KEY{"[Fn PTT] Pressed — start recording (mode: {})",
                                     "[Fn PTT] Released — stop + transcribe + inject", "Fn start error: {}",
                                     "Fn stop error: {}", "Fn inject error: {}"};
    static const TriggerLines MODIFIER_HOLD{"[ModHold] Pressed — start recording",
                                            "[ModHold] Released — stop + transcribe + inject",
                                            "ModHold start error: {}", "ModHold stop error: {}",
                                            "ModHold inject error: {}"};
    static const TriggerLines COMMAND{"", "", "Command mode error: {}", "Command mode error: {}",
                                      "Command mode error: {}"};
    // The pages' own start and stop answer the page instead of printing.
    static const TriggerLines PAGE{"", "", "", "", ""};
    switch (trigger) {
        case Trigger::push_to_talk: return PUSH_TO_TALK;
        case Trigger::toggle: return TOGGLE;
        case Trigger::fn_key: return FN_KEY;
        case Trigger::modifier_hold: return MODIFIER_HOLD;
        case Trigger::command: return COMMAND;
        case Trigger::page: break;
    }
    return PAGE;
}

void log_if_any(std::string_view line) {
    if (!line.empty()) log_line("{}", line);
}

void log_error_if_any(std::string_view line, const std::string& error) {
    if (!line.empty()) log_line(fmt::runtime(line), error);
}
}  // namespace

void log_start_line(Trigger trigger, std::uint8_t dictation_mode) {
    const TriggerLines& lines = lines_of(trigger);
    if (trigger == Trigger::fn_key) log_line(fmt::runtime(lines.start), fn_ptt_mode_name(dictation_mode));
    else log_if_any(lines.start);
}

void log_stop_line(Trigger trigger) { log_if_any(lines_of(trigger).stop); }

void log_too_short_line(Trigger trigger, std::chrono::milliseconds held) {
    std::string_view tag = trigger == Trigger::fn_key ? "[Fn PTT]" : trigger == Trigger::modifier_hold ? "[ModHold]" : "[PTT]";
    log_line("{} Released after {}ms — too short, recording dropped", tag, held.count());
}

// A page's own start or stop gets the error as its answer; every other
// trigger's failure is told to the pages.
void report_start_failure(const AppHandle& app, Trigger trigger, const CaptureError& error) {
    log_error_if_any(lines_of(trigger).start_failure, error.text);
    post_failure_notice(app, notice_for(error.failure));
    if (trigger != Trigger::page) emit_recording_stopped(app);
}

void report_stop_failure(const AppHandle& app, Trigger trigger, const DictationError& error) {
    log_error_if_any(lines_of(trigger).stop_failure, error.text);
    post_failure_notice(app, error.notice);
    if (trigger != Trigger::page) emit_recording_stopped(app);
}

void log_paste_failure(Trigger trigger, const std::string& error) {
    log_error_if_any(lines_of(trigger).paste_failure, error);
}

bool times_its_paste(Trigger trigger) { return trigger == Trigger::fn_key; }
