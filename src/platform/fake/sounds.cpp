#include "platform/sounds.h"

#include <atomic>

#include "platform/fake/fake_calls.h"
#include "platform/fake/sounds_fake.h"

namespace {
std::atomic<bool> PLAY_FAILS{false};
}

void fake_sounds_fail(bool fails) { PLAY_FAILS = fails; }

std::expected<void, std::string> play_cue_sound(std::string_view name) {
    record_fake_call("sound.play " + std::string(name));
    if (PLAY_FAILS) return std::unexpected(std::string("No player"));
    return {};
}
