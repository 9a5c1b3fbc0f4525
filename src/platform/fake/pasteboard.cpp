#include "platform/pasteboard.h"

#include <mutex>

#include "platform/fake/fake_calls.h"
#include "platform/fake/pasteboard_fake.h"

namespace {
std::mutex PASTEBOARD_MUTEX;
std::optional<std::string> HELD_TEXT;
FakePasteboardFaults FAULTS;
}  // namespace

void fake_pasteboard_reset() {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    HELD_TEXT.reset();
    FAULTS = {};
}

void fake_pasteboard_set_faults(FakePasteboardFaults faults) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    FAULTS = faults;
}

void fake_pasteboard_hold(std::optional<std::string> text) {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    HELD_TEXT = std::move(text);
}

std::optional<std::string> fake_pasteboard_text() {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    return HELD_TEXT;
}

std::expected<void, std::string> pasteboard_available() {
    std::lock_guard guard(PASTEBOARD_MUTEX);
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_read_text() {
    record_fake_call("pasteboard.read");
    std::lock_guard guard(PASTEBOARD_MUTEX);
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (FAULTS.read_fails) return std::unexpected(std::string("Clipboard could not be read"));
    return HELD_TEXT;
}

std::expected<void, std::string> pasteboard_write_text(std::string_view text) {
    // Recorded under the clipboard's lock, so a test that saw the call reads
    // the clipboard only after the write has taken effect.
    std::lock_guard guard(PASTEBOARD_MUTEX);
    record_fake_call("pasteboard.write " + std::string(text));
    if (FAULTS.unavailable) return std::unexpected(std::string("Clipboard not available"));
    if (FAULTS.write_fails) return std::unexpected(std::string("Clipboard could not be written"));
    HELD_TEXT = std::string(text);
    return {};
}
