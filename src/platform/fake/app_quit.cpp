#include "platform/app_quit.h"

#include <atomic>
#include <mutex>

#include "platform/fake/app_quit_fake.h"
#include "platform/fake/fake_calls.h"

namespace {
std::mutex REACTION_MUTEX;
std::function<void(std::string_view)> REACTION;
std::atomic<bool> QUIT_FAILS{false};
}  // namespace

void fake_app_quit_reaction(std::function<void(std::string_view bundle_id)> reaction) {
    std::lock_guard guard(REACTION_MUTEX);
    REACTION = std::move(reaction);
}

void fake_app_quit_fails(bool fails) { QUIT_FAILS = fails; }

std::expected<void, std::string> request_app_quit(std::string_view bundle_id) {
    record_fake_call("app.quit " + std::string(bundle_id));
    if (QUIT_FAILS) return std::unexpected(std::string("cannot connect to the X display"));
    std::function<void(std::string_view)> reaction;
    {
        std::lock_guard guard(REACTION_MUTEX);
        reaction = REACTION;
    }
    if (reaction) reaction(bundle_id);
    return {};
}
