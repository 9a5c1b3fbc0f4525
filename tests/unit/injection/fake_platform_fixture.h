#pragma once
// Every fake platform layer back to its plain state, and helpers to read the
// record of calls.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/injection.h"
#include "engine/app_context.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"
#include "platform/fake/pasteboard_fake.h"
#include "platform/fake/permissions_fake.h"
#include "platform/fake/sounds_fake.h"
#include "platform/fake/system_events_fake.h"
#include "../../support/process_state_reset.h"

class FakePlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_pasteboard_reset();
        fake_keystrokes_reset();
        fake_permissions_reset();
        fake_system_events_reset();
        fake_sounds_fail(false);
        reset_fake_calls();
        INJECT_FAIL_COUNT = 0;
        reset_process_state();
    }

    static std::chrono::steady_clock::time_point time_of(const std::string& what) {
        auto calls = fake_calls();
        auto found = std::find_if(calls.begin(), calls.end(), [&](const FakeCall& c) { return c.what == what; });
        EXPECT_NE(found, calls.end()) << "no call " << what;
        return found == calls.end() ? std::chrono::steady_clock::time_point{} : found->at;
    }

    static long long ms_between(const std::string& first, const std::string& second) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time_of(second) - time_of(first)).count();
    }

    static std::vector<std::string> calls_starting(const std::string& prefix) {
        std::vector<std::string> found;
        for (auto& name : fake_call_names())
            if (name.rfind(prefix, 0) == 0) found.push_back(name);
        return found;
    }

    // Waits until `count` calls starting with `prefix` have been recorded, for
    // a job on the blocking pool; false after `limit` of real time.
    static bool wait_for_calls_starting(const std::string& prefix, std::size_t count, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (calls_starting(prefix).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};
