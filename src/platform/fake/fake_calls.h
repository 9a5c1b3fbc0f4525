#pragma once
// One ordered record of the calls made into the fake platform layers, so a
// test can check what happened, in which order and with what pauses between.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct FakeCall {
    std::string what;  // e.g. "pasteboard.write hello", "keys.down paste"
    std::chrono::steady_clock::time_point at;
};

void record_fake_call(std::string what);
std::vector<FakeCall> fake_calls();
std::vector<std::string> fake_call_names();

// Waits until a call named `what` has been recorded, at most `limit`.
bool wait_for_fake_call(std::string_view what, std::chrono::milliseconds limit);

void reset_fake_calls();
