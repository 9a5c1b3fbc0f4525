// The GTK/WebKit shell on a real desktop: events reach the pages of every
// window, including one made after start; answers given on another thread
// reach the page; built-in services are refused to windows the table does
// not name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <mutex>

#include "core/runtime.h"
#include "config/generated_context.h"
#include "desktop/desktop_shell.h"

namespace {
struct Observed {
    std::map<std::string, Json> ready;  // page -> its service outcome
    std::vector<Json> heard;
    int exit_status = -1;
    bool timed_out = false;
};

Observed run_shell() {
    static const GeneratedContext CONTEXT = generated_context(embedded_page_assets());
    Observed observed;
    std::mutex lock;

    ShellHandlers handlers;
    handlers.setup = [](const AppHandle& handle) -> std::expected<void, std::string> {
        // A bound on the whole run, so a lost message fails instead of hanging.
        spawn_after(std::chrono::seconds(30), [handle] { handle.app->request_exit(2); });
        return {};
    };
    handlers.invoke = [&](const AppHandle& handle, std::string_view name, const Json& args,
                          CommandResponder respond) {
        if (name == "ready") {
            std::size_t count;
            {
                std::lock_guard guard(lock);
                observed.ready[args["page"].get<std::string>()] = args["service"];
                count = observed.ready.size();
            }
            if (count == 2) {
                WindowDefinition later = indicator_window_definition();
                later.label = "indicator-1";
                later.page = "later.html";
                EXPECT_TRUE(handle.app->create_window(later).has_value());
                WindowDefinition stranger = later;
                stranger.label = "stranger";
                stranger.page = "stranger.html";
                EXPECT_TRUE(handle.app->create_window(stranger).has_value());
                EXPECT_FALSE(handle.app->create_window(stranger).has_value());
            }
            if (count == 4) {
                // Emitted from a worker thread, as the engine's tasks do.
                spawn_task([handle] { handle.app->emit_to_pages("test-event", Json{{"n", 1}}); });
            }
            spawn_task([respond] { respond(Json(nullptr)); });
            return true;
        }
        if (name == "heard") {
            std::lock_guard guard(lock);
            observed.heard.push_back(args);
            // Four pages, one event each: then wait a moment for stray extra deliveries.
            if (observed.heard.size() == 4) {
                spawn_after(std::chrono::milliseconds(300), [handle] { handle.app->request_exit(0); });
            }
            respond(Json(nullptr));
            return true;
        }
        return false;
    };
    observed.exit_status = run_desktop_shell(CONTEXT, std::move(handlers));
    return observed;
}

const Observed& observed() {
    static const Observed RESULT = run_shell();
    return RESULT;
}
}  // namespace

TEST(ShellEvents, EveryPageOfEveryWindowHearsTheEventOnce) {
    ASSERT_EQ(observed().exit_status, 0) << "the run did not finish";
    std::multiset<std::string> pages;
    for (const auto& heard : observed().heard) {
        EXPECT_EQ(heard["payload"], (Json{{"n", 1}}));
        EXPECT_FALSE(heard.contains("released")) << "a released listener was called";
        pages.insert(heard["page"].get<std::string>());
    }
    EXPECT_EQ(pages, (std::multiset<std::string>{"/index.html", "/later.html", "/overlay.html", "/stranger.html"}));
}

TEST(ShellEvents, BuiltInServicesFollowTheWindowGrant) {
    ASSERT_EQ(observed().exit_status, 0);
    const auto& ready = observed().ready;
    ASSERT_EQ(ready.size(), 4u);
    const Json granted{{"ok", true}, {"value", "0.2.0"}};
    EXPECT_EQ(ready.at("/index.html"), granted);
    EXPECT_EQ(ready.at("/overlay.html"), granted);
    EXPECT_EQ(ready.at("/later.html"), granted);  // "indicator-1" shares the indicator's grant
    EXPECT_EQ(ready.at("/stranger.html"),
              (Json{{"ok", false}, {"error", "window stranger may not use built-in services"}}));
}
