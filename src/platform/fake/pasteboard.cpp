#include "platform/pasteboard.h"

#include <mutex>

#include "platform/fake/fake_calls.h"
#include "platform/fake/pasteboard_fake.h"

namespace {
std::mutex PASTEBOARD_MUTEX;
std::optional<std::string> HELD_TEXT;
std::optional<std::string> HELD_PRIMARY;

// Whether each selection still holds what our own last write put there.
bool OWN_TEXT = false;
bool OWN_PRIMARY = false;

std::optional<std::string>& held(Selection selection) {
    return selection == Selection::primary ? HELD_PRIMARY : HELD_TEXT;
}

bool& own_write(Selection selection) { return selection == Selection::primary ? OWN_PRIMARY : OWN_TEXT; }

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
    OWN_TEXT = OWN_PRIMARY = false;
    FAULTS = {};
}

void fake_pasteboard_set_faults(FakePasteboardFaults faults) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    FAULTS = faults;
}

void fake_pasteboard_hold(std::optional<std::string> text, Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    held(selection) = std::move(text);
    own_write(selection) = false;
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
    own_write(selection) = true;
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
    const bool own_before = own_write(selection);
    if (auto written = write_locked(text, selection); !written) return std::unexpected(written.error());
    return SwappedOut{held_before ? *held_before : std::nullopt, own_before};
}

std::expected<bool, std::string> pasteboard_write_text_if_own(std::string_view text, Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    record_fake_call(call_name("write-if-own", selection) + " " + std::string(text));
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (!own_write(selection)) return false;
    if (FAULTS.write_fails) return std::unexpected(std::string("Clipboard could not be written"));
    held(selection) = std::string(text);
    return true;
}
