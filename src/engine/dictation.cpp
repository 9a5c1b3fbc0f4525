#include "engine/dictation.h"

#include <asio/redirect_error.hpp>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "core/events.h"
#include "core/log.h"
#include "engine/command_mode.h"
#include "engine/failure_notice.h"
#include "engine/paste_step.h"
#include "engine/recording_session.h"
#include "engine/trigger_reports.h"
#include "shell/indicator.h"

namespace {
using std::chrono::milliseconds;

constexpr milliseconds HIDE_AFTER_DICTATION{800};
constexpr milliseconds HIDE_AFTER_COMMAND{1600};
// Long enough to read "Nothing selected" on the pill.
constexpr milliseconds HIDE_AFTER_NOTHING_SELECTED{1200};

constexpr std::string_view BUSY = "Still processing previous recording";
constexpr std::string_view IN_COMMAND_MODE = "Command mode active";
constexpr std::string_view DICTATING = "Dictation in progress";

// The dictation in hand. Touched on the session strand only.
struct Current {
    DictationState state = DictationState::idle;
    std::uint64_t id = 0;  // grows with every dictation and command run
    Trigger trigger = Trigger::page;  // the one that started it
    // What came while the microphone was still opening: the trigger whose
    // stop is to end the recording, or the drop of a tap.
    std::optional<Trigger> stop_when_open;
    bool drop_when_open = false;
    std::optional<Capture> capture;
    PasteTarget target;     // where its text goes, saved at the press
    std::string selection;  // a command run's, read at its start
};
Current CURRENT;

// A press that came while a text was being pasted: it starts the next
// dictation (or command run) once the paste is done, unless it was let go
// meanwhile.
struct WaitingPress {
    bool command = false;
    Trigger trigger = Trigger::push_to_talk;
    std::uint8_t fn_mode = 0;
};
std::optional<WaitingPress> WAITING;

// The state as other threads see it.
std::atomic<DictationState> STATE_VIEW{DictationState::idle};

// Woken at every change of state, for a page stop that waits for a start.
std::shared_ptr<asio::steady_timer> STATE_CHANGED;

void enter(DictationState state) {
    CURRENT.state = state;
    STATE_VIEW.store(state);
    if (auto changed = std::exchange(STATE_CHANGED, nullptr)) changed->cancel();
}

// A new dictation or command run takes the session.
void begin(DictationState state, Trigger trigger) {
    CURRENT = Current{.state = state, .id = CURRENT.id + 1, .trigger = trigger};
    enter(state);
}

Task<void> state_change() {
    if (!STATE_CHANGED) {
        STATE_CHANGED = std::make_shared<asio::steady_timer>(session_executor(), asio::steady_timer::time_point::max());
    }
    auto changed = STATE_CHANGED;
    std::error_code cancelled;
    co_await changed->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
}

bool is(DictationState state) { return CURRENT.state == state; }

bool dictation_busy() { return is(DictationState::processing) || is(DictationState::command_processing); }

bool command_run() { return is(DictationState::command_starting) || is(DictationState::command_recording); }

bool dictating() { return is(DictationState::starting) || is(DictationState::recording); }

void refuse(const AppHandle& app, std::string_view line, std::string_view reason) {
    log_line("{}", line);
    emit_recording_refused(app, reason);
}

// The pill of dictation `id` goes at `when`, unless a newer one has begun.
Task<void> hide_pill_at(AppHandle app, std::uint64_t id, SteadyTime when) {
    co_await sleep_until(when);
    if (CURRENT.id == id) hide_indicator(app);
}

// Counted from now, not from when the strand gets to the timer.
void hide_pill_later(const AppHandle& app, std::uint64_t id, milliseconds delay) {
    spawn_session_task(hide_pill_at(app, id, clock_now() + delay));
}

// The microphone of the dictation in hand, taken out of it.
std::optional<Capture> take_capture() { return std::exchange(CURRENT.capture, std::nullopt); }

// Whatever failed, nothing of the dictation stays behind: no open
// microphone, no pill, no state.
Task<void> end_after_exception(const AppHandle& app, std::exception_ptr failure) {
    std::string what = "unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    log_line("[PTT] Dictation failed: {}", what);
    try {
        if (auto capture = take_capture()) co_await drop_capture(std::move(*capture));
        hide_indicator(app);
        emit_recording_stopped(app);
    } catch (...) {
    }
    enter(DictationState::idle);
}

template <typename Body>
Task<void> guarded(AppHandle app, Body body) {
    std::exception_ptr failure;
    try {
        co_await body();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await end_after_exception(app, failure);
}

void queue(const AppHandle& app, std::function<Task<void>()> body) {
    spawn_session_task(guarded(app, std::move(body)));
}

Task<void> on_press(AppHandle app, Trigger trigger, std::uint8_t fn_mode);
Task<void> on_command_press(AppHandle app);

// The session is free again: a press that waited for the paste goes now.
Task<void> end_in_idle(AppHandle app) {
    enter(DictationState::idle);
    auto waiting = std::exchange(WAITING, std::nullopt);
    if (!waiting) co_return;
    if (waiting->command) co_return co_await on_command_press(app);
    co_await on_press(app, waiting->trigger, waiting->fn_mode);
}

// Ends a recording whose clip holds nothing worth sending.
Task<void> drop_recording(AppHandle app) {
    if (auto capture = take_capture()) co_await drop_capture(std::move(*capture));
    hide_indicator(app);
    emit_recording_stopped(app);
    enter(DictationState::idle);
}

// Processing, then the paste of the trigger whose stop ended the recording.
// Returns the text for a page stop, which pastes nothing.
Task<std::expected<std::string, std::string>> stop_and_paste(AppHandle app, Trigger stopper) {
    const std::uint64_t id = CURRENT.id;
    const SteadyTime began = clock_now();
    Capture capture = std::move(*take_capture());
    const PasteTarget target = CURRENT.target;
    enter(DictationState::processing);
    auto stopped = co_await finish_dictation(app, std::move(capture));
    if (!stopped) {
        report_stop_failure(app, stopper, stopped.error());
        co_await end_in_idle(app);
        co_return std::unexpected(stopped.error().text);
    }
    hide_pill_later(app, id, HIDE_AFTER_DICTATION);
    if (stopper == Trigger::page) {
        co_await on_blocking_pool([&] { run_spoken_commands(stopped->keys_after_paste); });
    } else {
        if (times_its_paste(stopper)) log_line("[Fn PTT] stop_recording: {}ms", ms_since(began));
        enter(DictationState::pasting);
        (void)co_await paste_into_target(app, stopper, target, stopped->text, stopped->keys_after_paste);
        if (times_its_paste(stopper)) log_line("[Fn PTT] TOTAL: {}ms", ms_since(began));
    }
    co_await end_in_idle(app);
    co_return stopped->text;
}

// A stop while the microphone is still opening ends the recording once it is open.
Task<void> stop_by(AppHandle app, Trigger stopper) {
    log_stop_line(stopper);
    if (is(DictationState::starting)) {
        CURRENT.stop_when_open = stopper;
        co_return;
    }
    (void)co_await stop_and_paste(app, stopper);
}

// Opens the microphone for the dictation begun by `trigger`, then carries
// out what came meanwhile.
Task<std::expected<void, std::string>> open_and_follow_up(AppHandle app, Trigger trigger) {
    begin(DictationState::starting, trigger);
    auto opened = co_await open_dictation(app);
    if (!opened) {
        // The pill of a dictation that ended under 800 ms ago is still up,
        // and its timed hide now does nothing.
        hide_indicator(app);
        report_start_failure(app, trigger, opened.error());
        co_await end_in_idle(app);
        co_return std::unexpected(opened.error().text);
    }
    CURRENT.capture = std::move(opened->capture);
    CURRENT.target = std::move(opened->target);
    enter(DictationState::recording);
    if (CURRENT.drop_when_open) {
        co_await drop_recording(app);
    } else if (CURRENT.stop_when_open) {
        (void)co_await stop_and_paste(app, *CURRENT.stop_when_open);
    }
    co_return std::expected<void, std::string>{};
}

Task<void> start_by_hotkey(AppHandle app, Trigger trigger, std::uint8_t fn_mode) {
    if (trigger == Trigger::fn_key) DICTATION_MODE.store(fn_mode);
    log_start_line(trigger, DICTATION_MODE.load());
    (void)co_await open_and_follow_up(app, trigger);
}

Task<void> on_press(AppHandle app, Trigger trigger, std::uint8_t fn_mode) {
    if (is(DictationState::idle)) co_return co_await start_by_hotkey(app, trigger, fn_mode);
    if (is(DictationState::pasting)) {
        WAITING = WaitingPress{.trigger = trigger, .fn_mode = fn_mode};
        co_return;
    }
    if (dictation_busy()) co_return refuse(app, "[PTT] Blocked — previous transcription still processing", BUSY);
    if (command_run()) co_return refuse(app, "[PTT] Blocked — command mode active", IN_COMMAND_MODE);
    // A recording runs: a toggle's press is its stop; the press of a held
    // trigger waits for its release, which is.
    if (trigger == Trigger::toggle) co_await stop_by(app, trigger);
}

Task<void> on_release(AppHandle app, Trigger trigger, Release release, milliseconds held) {
    // Pressed and let go while a text went in: nothing to start.
    if (WAITING && !WAITING->command && WAITING->trigger == trigger) WAITING.reset();
    if (!dictating()) co_return;
    if (release == Release::too_short && CURRENT.trigger == trigger) {
        log_too_short_line(trigger, held);
        if (is(DictationState::starting)) CURRENT.drop_when_open = true;
        else co_await drop_recording(app);
        co_return;
    }
    co_await stop_by(app, trigger);
}

Task<void> on_withdrawn(AppHandle app, Trigger trigger) {
    if (WAITING && !WAITING->command && WAITING->trigger == trigger) WAITING.reset();
    if (!dictating() || CURRENT.trigger != trigger) co_return;
    log_line("[PTT] Shortcut changed while held — recording dropped");
    if (is(DictationState::starting)) CURRENT.drop_when_open = true;
    else co_await drop_recording(app);
}

// Command mode.

Task<std::expected<std::string, std::string>> finish_command_run(AppHandle app) {
    const std::uint64_t id = CURRENT.id;
    Capture capture = std::move(*take_capture());
    const PasteTarget target = CURRENT.target;
    enter(DictationState::command_processing);
    std::string selection = std::exchange(CURRENT.selection, {});
    auto result = co_await finish_command_mode(app, std::move(capture), selection);
    if (!result) {
        log_line("Command mode error: {}", result.error().text);
        post_failure_notice(app, result.error().notice);
        co_await end_in_idle(app);
        co_return std::unexpected(result.error().text);
    }
    enter(DictationState::pasting);
    (void)co_await paste_into_target(app, Trigger::command, target, *result, {}, std::move(selection));
    // Pasted or left on the clipboard, the result is the run's: the pages keep it.
    emit_command_mode_completed(app, *result);
    hide_pill_later(app, id, HIDE_AFTER_COMMAND);
    co_await end_in_idle(app);
    co_return *result;
}

// Nothing selected: nothing is recorded, and the pill says why for a moment.
void show_nothing_selected(const AppHandle& app, std::uint64_t id) {
    show_pill(app);
    hide_pill_later(app, id, HIDE_AFTER_NOTHING_SELECTED);
}

Task<std::expected<void, std::string>> start_command_run(AppHandle app) {
    begin(DictationState::command_starting, Trigger::command);
    const std::uint64_t id = CURRENT.id;
    auto opened = co_await open_command_mode(app);
    if (!opened) {
        // As for a dictation's start: an earlier pill's timed hide is void now.
        if (opened.error().kind == CommandFailure::no_selection) show_nothing_selected(app, id);
        else hide_indicator(app);
        log_line("Command mode error: {}", opened.error().text);
        post_failure_notice(app, opened.error().notice);
        co_await end_in_idle(app);
        co_return std::unexpected(opened.error().text);
    }
    CURRENT.capture = std::move(opened->capture);
    CURRENT.target = std::move(opened->target);
    CURRENT.selection = std::move(opened->selection);
    enter(DictationState::command_recording);
    if (CURRENT.stop_when_open) (void)co_await finish_command_run(app);
    co_return std::expected<void, std::string>{};
}

Task<void> on_command_press(AppHandle app) {
    if (is(DictationState::idle)) {
        (void)co_await start_command_run(app);
    } else if (is(DictationState::command_starting)) {
        CURRENT.stop_when_open = Trigger::command;
    } else if (is(DictationState::command_recording)) {
        (void)co_await finish_command_run(app);
    } else if (is(DictationState::pasting)) {
        WAITING = WaitingPress{.command = true};
    } else if (dictating()) {
        refuse(app, "[Command] Blocked — a dictation is recording", DICTATING);
    } else {
        refuse(app, "[Command] Blocked — previous transcription still processing", BUSY);
    }
}

// A page stop that comes while a start is opening the microphone waits for
// it, so it ends that recording instead of finding none.
Task<void> wait_while_starting() {
    while (is(DictationState::starting) || is(DictationState::command_starting)) co_await state_change();
}

template <typename T>
Task<T> guarded_command(AppHandle app, std::function<Task<T>()> body) {
    std::exception_ptr failure;
    try {
        co_return co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await end_after_exception(app, failure);
    co_return std::unexpected(std::string("Dictation failed"));
}
}  // namespace

void dictate_pressed(const AppHandle& app, Trigger trigger, std::uint8_t fn_mode) {
    queue(app, [app, trigger, fn_mode] { return on_press(app, trigger, fn_mode); });
}

void dictate_released(const AppHandle& app, Trigger trigger, Release release, milliseconds held) {
    queue(app, [app, trigger, release, held] { return on_release(app, trigger, release, held); });
}

void command_pressed(const AppHandle& app) {
    queue(app, [app] { return on_command_press(app); });
}

void trigger_withdrawn(const AppHandle& app, Trigger trigger) {
    queue(app, [app, trigger] { return on_withdrawn(app, trigger); });
}

Task<std::expected<void, std::string>> start_recording(AppHandle app) {
    return guarded_command<std::expected<void, std::string>>(
        app, [app]() -> Task<std::expected<void, std::string>> {
            if (dictating() || command_run()) co_return std::unexpected("Already recording");
            if (dictation_busy() || is(DictationState::pasting)) {
                log_line("[PTT] Blocked — previous transcription still processing");
                co_return std::unexpected(std::string(BUSY));
            }
            co_return co_await open_and_follow_up(app, Trigger::page);
        });
}

Task<std::expected<std::string, std::string>> stop_recording(AppHandle app) {
    return guarded_command<std::expected<std::string, std::string>>(
        app, [app]() -> Task<std::expected<std::string, std::string>> {
            co_await wait_while_starting();
            if (!is(DictationState::recording)) co_return std::unexpected("Not recording");
            // A page stop ends a hotkey's recording too; its text goes to the page.
            co_return co_await stop_and_paste(app, Trigger::page);
        });
}

Task<std::expected<void, std::string>> start_command_mode(AppHandle app) {
    return guarded_command<std::expected<void, std::string>>(
        app, [app]() -> Task<std::expected<void, std::string>> {
            if (command_run() || is(DictationState::command_processing))
                co_return std::unexpected("Command mode already active");
            if (!is(DictationState::idle)) co_return std::unexpected(std::string(DICTATING));
            co_return co_await start_command_run(app);
        });
}

Task<std::expected<std::string, std::string>> stop_command_mode(AppHandle app) {
    return guarded_command<std::expected<std::string, std::string>>(
        app, [app]() -> Task<std::expected<std::string, std::string>> {
            co_await wait_while_starting();
            if (!is(DictationState::command_recording)) co_return std::unexpected("Command mode not active");
            co_return co_await finish_command_run(app);
        });
}

DictationState dictation_state() { return STATE_VIEW.load(); }

bool dictation_recording() {
    DictationState state = STATE_VIEW.load();
    return state == DictationState::starting || state == DictationState::recording ||
           state == DictationState::command_recording;
}

bool command_mode_active() {
    DictationState state = STATE_VIEW.load();
    return state == DictationState::command_starting || state == DictationState::command_recording;
}

void reset_dictation_for_tests() {
    wait_for_task([]() -> Task<void> {
        if (auto capture = take_capture()) co_await drop_capture(std::move(*capture));
        CURRENT = Current{.id = CURRENT.id + 1};
        WAITING.reset();
        enter(DictationState::idle);
    }());
}
