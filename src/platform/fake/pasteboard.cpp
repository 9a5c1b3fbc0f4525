#include "platform/pasteboard.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/pasteboard_fake.h"

namespace {
std::mutex PASTEBOARD_MUTEX;
std::optional<std::string> HELD_TEXT;
std::optional<std::string> HELD_PRIMARY;

// Our write each selection holds, numbered from 1; 0 when it holds none of ours.
std::uint64_t OWN_TEXT = 0;
std::uint64_t OWN_PRIMARY = 0;
std::uint64_t WRITES_MADE = 0;
// Whether the text another application put on a selection came from the focused window.
bool HELD_BY_FOCUSED[2] = {false, false};

// The writes handed out, each with its place among the requests.
struct HandOut {
    std::uint64_t write;
    std::uint64_t request;
};
std::vector<HandOut> HANDED_OUT;

std::optional<std::string>& held(Selection selection) {
    return selection == Selection::primary ? HELD_PRIMARY : HELD_TEXT;
}

std::uint64_t& own_write(Selection selection) { return selection == Selection::primary ? OWN_PRIMARY : OWN_TEXT; }

bool& held_by_focused(Selection selection) { return HELD_BY_FOCUSED[selection == Selection::primary ? 1 : 0]; }

// How often a wait for a hand-out looks, on the clock in use: a virtual
// clock moves on by that much and fires the timers a test set.
constexpr std::chrono::milliseconds HAND_OUT_LOOKS{5};

// The clipboard's calls keep their short names.
std::string call_name(const char* what, Selection selection) {
    return std::string("pasteboard.") + what + (selection == Selection::primary ? " primary" : "");
}

FakePasteboardFaults FAULTS;
}  // namespace

void fake_pasteboard_reset() {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    HELD_TEXT.reset();
    HELD_PRIMARY.reset();
    OWN_TEXT = OWN_PRIMARY = 0;
    HELD_BY_FOCUSED[0] = HELD_BY_FOCUSED[1] = false;
    HANDED_OUT.clear();
    FAULTS = {};
}

void fake_pasteboard_set_faults(FakePasteboardFaults faults) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    FAULTS = faults;
}

void fake_pasteboard_hold(std::optional<std::string> text, Selection selection, bool by_focused_window) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    held(selection) = std::move(text);
    own_write(selection) = 0;
    held_by_focused(selection) = by_focused_window;
}

void fake_pasteboard_hand_out(Selection selection) {
    {
        std::lock_guard guard(PASTEBOARD_MUTEX);
        const std::uint64_t write = own_write(selection);
        if (write == 0) return;
        record_fake_call(call_name("handed-out", selection));
        HANDED_OUT.push_back({write, HANDED_OUT.size() + 1});
    }
}

std::optional<std::string> fake_pasteboard_text(Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    return held(selection);
}

std::expected<void, std::string> pasteboard_available() {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_read_text(Selection selection) {
    record_fake_call(call_name("read", selection));
    std::lock_guard guard(PASTEBOARD_MUTEX);
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (FAULTS.read_fails) return std::unexpected(std::string("Clipboard could not be read"));
    return held(selection);
}

namespace {
std::expected<void, std::string> store_locked(std::string_view text, Selection selection) {
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (FAULTS.write_fails) return std::unexpected(std::string("Clipboard could not be written"));
    held(selection) = std::string(text);
    own_write(selection) = ++WRITES_MADE;
    held_by_focused(selection) = false;
    return {};
}

std::expected<void, std::string> write_locked(std::string_view text, Selection selection) {
    record_fake_call(call_name("write", selection) + " " + std::string(text));
    return store_locked(text, selection);
}

std::expected<bool, std::string> write_if_locked(std::string_view text, Selection selection, bool while_own) {
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if ((own_write(selection) != 0) != while_own) return false;
    if (auto written = store_locked(text, selection); !written) return std::unexpected(written.error());
    return true;
}
}  // namespace

std::expected<void, std::string> pasteboard_write_text(std::string_view text, Selection selection) {
    // Recorded under the clipboard's lock, so a test that saw the call reads
    // the clipboard only after the write has taken effect.
    std::lock_guard guard(PASTEBOARD_MUTEX);
    return write_locked(text, selection);
}

std::expected<SwappedOut, std::string> pasteboard_swap_text(std::string_view text, Selection selection) {
    if (auto available = pasteboard_available(); !available) return std::unexpected(available.error());
    auto held_before = pasteboard_read_text(selection);
    std::lock_guard guard(PASTEBOARD_MUTEX);
    const bool own_before = own_write(selection) != 0;
    if (auto written = write_locked(text, selection); !written) return std::unexpected(written.error());
    return SwappedOut{held_before ? *held_before : std::nullopt, own_before};
}

std::expected<bool, std::string> pasteboard_write_text_if_own(std::string_view text, Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    record_fake_call(call_name("write-if-own", selection) + " " + std::string(text));
    return write_if_locked(text, selection, true);
}

std::expected<bool, std::string> pasteboard_write_text_if_taken(std::string_view text, Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    record_fake_call(call_name("write-if-taken", selection) + " " + std::string(text));
    return write_if_locked(text, selection, false);
}

bool pasteboard_held_by_focused_window(Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    return held_by_focused(selection);
}

HandOutMark pasteboard_hand_out_mark(std::span<const Selection> pasted) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    HandOutMark mark{.requests = HANDED_OUT.size()};
    for (Selection selection : pasted) mark.held[selection == Selection::primary ? 1 : 0] = own_write(selection);
    return mark;
}

bool pasteboard_still_holds(const HandOutMark& mark) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    return (mark.held[0] == 0 || mark.held[0] == OWN_TEXT) && (mark.held[1] == 0 || mark.held[1] == OWN_PRIMARY);
}

bool pasteboard_wait_taken(const HandOutMark& mark, std::chrono::steady_clock::time_point deadline) {
    record_fake_call("pasteboard.wait-taken");
    const auto taken = [&mark] {
        std::lock_guard guard(PASTEBOARD_MUTEX);
        return std::any_of(HANDED_OUT.begin(), HANDED_OUT.end(), [&mark](const HandOut& done) {
            return done.request > mark.requests && (done.write == mark.held[0] || done.write == mark.held[1]);
        });
    };
    while (!taken()) {
        if (clock_now() >= deadline) return false;
        pause_until(std::min(deadline, clock_now() + HAND_OUT_LOOKS));
    }
    return true;
}
