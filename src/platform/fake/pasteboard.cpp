#include "platform/pasteboard.h"

#include <algorithm>
#include <condition_variable>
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

// The writes handed out, each with its place among the requests.
struct HandOut {
    std::uint64_t write;
    std::uint64_t request;
};
std::vector<HandOut> HANDED_OUT;
std::condition_variable HANDED_OUT_CHANGED;

std::optional<std::string>& held(Selection selection) {
    return selection == Selection::primary ? HELD_PRIMARY : HELD_TEXT;
}

std::uint64_t& own_write(Selection selection) { return selection == Selection::primary ? OWN_PRIMARY : OWN_TEXT; }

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
    HANDED_OUT.clear();
    FAULTS = {};
}

void fake_pasteboard_set_faults(FakePasteboardFaults faults) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    FAULTS = faults;
}

void fake_pasteboard_hold(std::optional<std::string> text, Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    held(selection) = std::move(text);
    own_write(selection) = 0;
}

void fake_pasteboard_hand_out(Selection selection) {
    {
        std::lock_guard guard(PASTEBOARD_MUTEX);
        const std::uint64_t write = own_write(selection);
        if (write == 0) return;
        record_fake_call(call_name("handed-out", selection));
        HANDED_OUT.push_back({write, HANDED_OUT.size() + 1});
    }
    HANDED_OUT_CHANGED.notify_all();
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
std::expected<void, std::string> write_locked(std::string_view text, Selection selection) {
    record_fake_call(call_name("write", selection) + " " + std::string(text));
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (FAULTS.write_fails) return std::unexpected(std::string("Clipboard could not be written"));
    held(selection) = std::string(text);
    own_write(selection) = ++WRITES_MADE;
    return {};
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
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (own_write(selection) == 0) return false;
    if (FAULTS.write_fails) return std::unexpected(std::string("Clipboard could not be written"));
    held(selection) = std::string(text);
    own_write(selection) = ++WRITES_MADE;
    return true;
}

HandOutMark pasteboard_hand_out_mark(std::span<const Selection> pasted) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    HandOutMark mark{.requests = HANDED_OUT.size()};
    for (Selection selection : pasted) mark.held[selection == Selection::primary ? 1 : 0] = own_write(selection);
    return mark;
}

bool pasteboard_wait_taken(const HandOutMark& mark, std::chrono::steady_clock::time_point deadline) {
    record_fake_call("pasteboard.wait-taken");
    // With PASTEBOARD_MUTEX held.
    const auto taken = [&mark] {
        return std::any_of(HANDED_OUT.begin(), HANDED_OUT.end(), [&mark](const HandOut& done) {
            return done.request > mark.requests && (done.write == mark.held[0] || done.write == mark.held[1]);
        });
    };
    if (clock_in_use() == nullptr) {
        std::unique_lock lock(PASTEBOARD_MUTEX);
        return HANDED_OUT_CHANGED.wait_until(lock, deadline, taken);
    }
    // On a virtual clock the application had until the deadline: time moves
    // there at once, and a test hands out before or from the chord.
    {
        std::lock_guard guard(PASTEBOARD_MUTEX);
        if (taken()) return true;
    }
    pause_until(deadline);
    std::lock_guard guard(PASTEBOARD_MUTEX);
    return taken();
}
