#include "platform/keystrokes.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"

namespace {
std::mutex KEYS_MUTEX;
std::map<Chord, FakeChordFaults> FAULTS;
std::function<void(Chord)> REACTION;

std::string chord_name(Chord chord) {
    switch (chord) {
        case Chord::paste: return "paste";
        case Chord::copy: return "copy";
        case Chord::terminal_paste: return "terminal_paste";
    }
    return "";
}

FakeChordFaults faults_of(Chord chord) {
    std::lock_guard guard(KEYS_MUTEX);
    return FAULTS[chord];
}
}  // namespace

void fake_keystrokes_reset() {
    std::lock_guard guard(KEYS_MUTEX);
    FAULTS.clear();
    REACTION = nullptr;
}

void fake_keystrokes_set_faults(Chord chord, FakeChordFaults faults) {
    std::lock_guard guard(KEYS_MUTEX);
    FAULTS[chord] = faults;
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
