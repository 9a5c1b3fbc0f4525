#include "platform/screens.h"

#include <mutex>

#include "platform/fake/fake_calls.h"
#include "platform/fake/screens_fake.h"

namespace {
std::mutex SCREENS_MUTEX;
std::expected<std::vector<ScreenFrames>, std::string> ANSWER;
}  // namespace

void fake_screens_set(std::expected<std::vector<ScreenFrames>, std::string> answer) {
    std::lock_guard guard(SCREENS_MUTEX);
    ANSWER = std::move(answer);
}

void fake_screens_reset() { fake_screens_set(std::vector<ScreenFrames>{}); }

std::expected<std::vector<ScreenFrames>, std::string> screens() {
    record_fake_call("screens");
    std::lock_guard guard(SCREENS_MUTEX);
    return ANSWER;
}
