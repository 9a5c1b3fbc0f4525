#include "platform/keystrokes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"
#include "platform/fake/pasteboard_fake.h"

namespace {
std::mutex KEYS_MUTEX;
std::map<Chord, FakeChordFaults> FAULTS;
std::vector<ChordRoute> ROUTES{ChordRoute::letter};
KeysRead KEYS_READ = KeysRead::read;
SteadyTime BUSY_UNTIL{};
FakePasteTaking PASTE_TAKING;
std::function<void(Chord, ChordRoute)> REACTION;

std::string chord_name(Chord chord) {
    switch (chord) {
        case Chord::paste: return "paste";
        case Chord::copy: return "copy";
        case Chord::terminal_paste: return "terminal_paste";
    }
    return "";
}

std::string route_name(ChordRoute route) { return route == ChordRoute::place ? " by place" : ""; }

// The focused application asks for what it pastes.
void answer_paste(Chord chord, ChordRoute route) {
    if (chord == Chord::copy) return;
    FakePasteTaking taking;
    SteadyTime reads_from;
    {
        std::lock_guard guard(KEYS_MUTEX);
        taking = PASTE_TAKING;
        reads_from = BUSY_UNTIL;
    }
    if (std::find(taking.takes.begin(), taking.takes.end(), route) == taking.takes.end()) return;
    const Selection pasted = chord == Chord::terminal_paste ? Selection::primary : Selection::clipboard;
    WaitClock* clock = clock_in_use();
    const SteadyTime asks_at = std::max(clock_now(), reads_from) + taking.asks_after;
    if (asks_at <= clock_now() || !clock) return fake_pasteboard_hand_out(pasted);
    clock->call_at(asks_at, [pasted] { fake_pasteboard_hand_out(pasted); });
}

FakeChordFaults faults_of(Chord chord) {
    std::lock_guard guard(KEYS_MUTEX);
    return FAULTS[chord];
}
}  // namespace

void fake_keystrokes_reset() {
    std::lock_guard guard(KEYS_MUTEX);
    FAULTS.clear();
    ROUTES = {ChordRoute::letter};
    KEYS_READ = KeysRead::read;
    BUSY_UNTIL = {};
    PASTE_TAKING = {};
    REACTION = nullptr;
}

void fake_keystrokes_paste_taking(FakePasteTaking taking) {
    std::lock_guard guard(KEYS_MUTEX);
    PASTE_TAKING = std::move(taking);
}

void fake_keystrokes_set_faults(Chord chord, FakeChordFaults faults) {
    std::lock_guard guard(KEYS_MUTEX);
    FAULTS[chord] = faults;
}

void fake_keystrokes_set_routes(std::vector<ChordRoute> routes) {
    std::lock_guard guard(KEYS_MUTEX);
    ROUTES = std::move(routes);
}

void fake_keystrokes_keys_read(KeysRead answer) {
    std::lock_guard guard(KEYS_MUTEX);
    KEYS_READ = answer;
}

void fake_keystrokes_busy_until(SteadyTime until) {
    std::lock_guard guard(KEYS_MUTEX);
    BUSY_UNTIL = until;
}

void fake_keystrokes_on_chord(std::function<void(Chord)> reaction) {
    if (!reaction) return fake_keystrokes_on_chord_route(nullptr);
    fake_keystrokes_on_chord_route([reaction = std::move(reaction)](Chord chord, ChordRoute) { reaction(chord); });
}

void fake_keystrokes_on_chord_route(std::function<void(Chord, ChordRoute)> reaction) {
    std::lock_guard guard(KEYS_MUTEX);
    REACTION = std::move(reaction);
}

std::vector<ChordRoute> chord_routes(Chord) {
    std::lock_guard guard(KEYS_MUTEX);
    return ROUTES;
}

bool post_chord_down(Chord chord, ChordRoute route) {
    const std::string name = chord_name(chord) + route_name(route);
    if (faults_of(chord).down_fails) {
        record_fake_call("keys.down " + name + " failed");
        return false;
    }
    record_fake_call("keys.down " + name);
    std::function<void(Chord, ChordRoute)> reaction;
    {
        std::lock_guard guard(KEYS_MUTEX);
        reaction = REACTION;
    }
    if (reaction) reaction(chord, route);
    answer_paste(chord, route);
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

KeysRead wait_until_keys_read(std::chrono::milliseconds limit) {
    record_fake_call("keys.read?");
    KeysRead answer;
    SteadyTime reads_from;
    {
        std::lock_guard guard(KEYS_MUTEX);
        answer = KEYS_READ;
        reads_from = BUSY_UNTIL;
    }
    if (answer == KeysRead::read && reads_from > clock_now() + limit) answer = KeysRead::not_read;
    // A busy window keeps the caller for the whole limit.
    if (answer == KeysRead::not_read) pause_for(limit);
    if (answer == KeysRead::read && reads_from > clock_now()) pause_until(reads_from);
    return answer;
}
