#include "platform/keystrokes.h"

#include <mutex>
#include <string>

#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"

namespace {
std::mutex KEYS_MUTEX;
FakeChordFaults PASTE_FAULTS;
FakeChordFaults COPY_FAULTS;
std::function<void(Chord)> REACTION;

std::string chord_name(Chord chord) { return chord == Chord::paste ? "paste" : "copy"; }

FakeChordFaults faults_of(Chord chord) {
    std::lock_guard guard(KEYS_MUTEX);
    return chord == Chord::paste ? PASTE_FAULTS : COPY_FAULTS;
}
}  // namespace

void fake_keystrokes_reset() {
    std::lock_guard guard(KEYS_MUTEX);
    PASTE_FAULTS = {};
    COPY_FAULTS = {};
    REACTION = nullptr;
}

void fake_keystrokes_set_faults(Chord chord, FakeChordFaults faults) {
    std::lock_guard guard(KEYS_MUTEX);
    (chord == Chord::paste ? PASTE_FAULTS : COPY_FAULTS) = faults;
}

void fake_keystrokes_on_chord(std::function<void(Chord)> reaction) {
    std::lock_guard guard(KEYS_MUTEX);
    REACTION = std::move(reaction);
}

bool post_chord_down(Chord chord) {
    if (faults_of(chord).down_fails) {
        record_fake_call("keys.down " + chord_name(chord) + " failed");
        return false;
    }
    record_fake_call("keys.down " + chord_name(chord));
    std::function<void(Chord)> reaction;
    {
        std::lock_guard guard(KEYS_MUTEX);
        reaction = REACTION;
    }
    if (reaction) reaction(chord);
    return true;
}

bool post_chord_up(Chord chord) {
    if (faults_of(chord).up_fails) {
        record_fake_call("keys.up " + chord_name(chord) + " failed");
        return false;
    }
    record_fake_call("keys.up " + chord_name(chord));
    return true;
}
