#include "platform/pasteboard.h"

#include <mutex>

#include "platform/fake/fake_calls.h"
#include "platform/fake/pasteboard_fake.h"

namespace {
std::mutex PASTEBOARD_MUTEX;
std::optional<std::string> HELD_TEXT;
std::optional<std::string> HELD_PRIMARY;

std::optional<std::string>& held(Selection selection) {
    return selection == Selection::primary ? HELD_PRIMARY : HELD_TEXT;
}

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
    FAULTS = {};
}

void fake_pasteboard_set_faults(FakePasteboardFaults faults) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    FAULTS = faults;
}

void fake_pasteboard_hold(std::optional<std::string> text, Selection selection) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    held(selection) = std::move(text);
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

std::expected<void, std::string> pasteboard_write_text(std::string_view text, Selection selection) {
    // Recorded under the clipboard's lock, so a test that saw the call reads
    // the clipboard only after the write has taken effect.
    std::lock_guard guard(PASTEBOARD_MUTEX);
    record_fake_call(call_name("write", selection) + " " + std::string(text));
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (FAULTS.write_fails) return std::unexpected(std::string("Clipboard could not be written"));
    held(selection) = std::string(text);
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_swap_text(std::string_view text,
                                                                          Selection selection) {
    if (auto available = pasteboard_available(); !available) return std::unexpected(available.error());
    auto held = pasteboard_read_text(selection);
    if (auto written = pasteboard_write_text(text, selection); !written) return std::unexpected(written.error());
    return held ? *held : std::nullopt;
}
