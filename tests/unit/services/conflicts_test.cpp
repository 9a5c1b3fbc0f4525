#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/events.h"
#include "platform/fake/notifications_fake.h"
#include "core/fake/recording_desktop_app.h"
#include "platform/fake/app_quit_fake.h"
#include "platform/fake/fake_calls.h"
#include "shell/conflicts.h"
#include "support/minisign_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Real processes with the names the table looks for: links named like the
// applications' executables to sleep(1), whose process name is taken from the
// link. Each is collected the moment it ends, as its parent would collect a
// real application, so that one which ended is no zombie that pgrep counts.
class ConflictsTest : public testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_folder("conflicts-test");
        saved_path = std::getenv("PATH");
        reset_fake_calls();
        fake_app_quit_reaction(nullptr);
        fake_app_quit_fails(false);
    }
    void TearDown() override {
        fake_app_quit_reaction(nullptr);
        setenv("PATH", saved_path.c_str(), 1);
        end_all_stand_ins();
        fs::remove_all(folder);
    }

    struct StandIn {
        std::shared_future<int> status;  // its wait status once it has ended
        std::thread collector;
    };

    // Starts a stand-in at `relative_path` in the folder; its process name is
    // the last path element (cut to 15 bytes by the kernel).
    pid_t start_stand_in(const std::string& relative_path) {
        fs::path link = folder / relative_path;
        fs::create_directories(link.parent_path());
        fs::create_symlink("/bin/sleep", link);
        std::string path = link.string(), seconds = "600";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        std::promise<int> ended;
        StandIn& stand_in = running[pid];
        stand_in.status = ended.get_future().share();
        stand_in.collector = std::thread([pid, ended = std::move(ended)]() mutable {
            int status = 0;
            waitpid(pid, &status, 0);
            ended.set_value(status);
        });
        return pid;
    }

    // Where a Linux installation puts them: no bundle folders.
    pid_t start_app(std::string_view display_name) {
        return display_name == "Wispr Flow" ? start_stand_in("opt/wispr-flow/Wispr Flow")
                                            : start_stand_in("usr/bin/superwhisper");
    }

    // Signals (unless 0) a stand-in and waits for its end; its wait status.
    // One that was to end by itself and does not is a failure, and is killed.
    int end_stand_in(pid_t pid, int signal) {
        if (signal) kill(pid, signal);
        auto& status = running.at(pid).status;
        if (status.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "stand-in " << pid << " still runs";
            kill(pid, SIGKILL);
        }
        return status.get();
    }

    bool alive(pid_t pid) {
        return running.at(pid).status.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

    void end_all_stand_ins() {
        for (auto& [pid, stand_in] : running)
            if (alive(pid)) kill(pid, SIGKILL);
        for (auto& [pid, stand_in] : running) stand_in.collector.join();
        running.clear();
    }

    void hide_helper_programs() {
        fs::create_directories(folder / "empty-bin");
        setenv("PATH", (folder / "empty-bin").c_str(), 1);
    }

    // Only pgrep on PATH: the force kill cannot be run.
    void hide_pkill() {
        fs::create_directories(folder / "pgrep-only");
        fs::create_symlink("/usr/bin/pgrep", folder / "pgrep-only" / "pgrep");
        setenv("PATH", (folder / "pgrep-only").c_str(), 1);
    }

    fs::path folder;
    std::string saved_path;
    std::map<pid_t, StandIn> running;
};

TEST_F(ConflictsTest, DetectNamesExactlyTheRunningAppsInTableOrder) {
    struct Case {
        std::vector<std::string> stand_ins;
        Json expected;
    };
    const Case cases[] = {
        {{}, Json::array()},
        {{"Superwhisper.app/Contents/MacOS/superwhisper"}, Json{"Superwhisper"}},
        {{"Wispr Flow.app/Contents/MacOS/Wispr Flow"}, Json{"Wispr Flow"}},
        {{"Superwhisper.app/Contents/MacOS/superwhisper", "Wispr Flow.app/Contents/MacOS/Wispr Flow"},
         Json{"Wispr Flow", "Superwhisper"}},
        // Names that only contain a table name are other processes.
        {{"a/superwhisper-helper", "b/Wispr Flow Helper", "c/Superwhisper", "d/wispr flow"}, Json::array()},
    };
    for (const auto& c : cases) {
        for (const auto& path : c.stand_ins) start_stand_in(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(detect_conflicting_apps(), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        end_all_stand_ins();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
}

TEST_F(ConflictsTest, KillWithNothingRunningDoesNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(kill_conflicting_apps(), Json::array());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fake_call_names().empty());
}

TEST_F(ConflictsTest, AppThatQuitsWhenAskedIsNotForced) {
    pid_t superwhisper = start_app("Superwhisper");
    int status = 0;
    fake_app_quit_reaction([&](std::string_view bundle_id) {
        if (bundle_id == "com.superwhisper.superwhisper") status = end_stand_in(superwhisper, SIGTERM);
    });

    testing::internal::CaptureStderr();
    auto started = Clock::now();
    Json answer = kill_conflicting_apps();
    auto took = Clock::now() - started;

    EXPECT_EQ(answer, Json{"Superwhisper"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Conflict] Found Superwhisper — killing...\n"
              "[Conflict] Superwhisper killed\n");
    EXPECT_EQ(fake_call_names(), std::vector<std::string>{"app.quit com.superwhisper.superwhisper"});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended by its own quit, not by pkill";
    EXPECT_GE(took, std::chrono::milliseconds(1500));
}

TEST_F(ConflictsTest, AppsThatIgnoreTheRequestAreForceKilledByName) {
    pid_t wispr = start_app("Wispr Flow");
    pid_t superwhisper = start_app("Superwhisper");
    // Another program of that application: its command line holds the
    // application's path, but its name is not the table's.
    pid_t helper = start_stand_in("Superwhisper.app/Contents/MacOS/superwhisper-helper");

    testing::internal::CaptureStderr();
    auto started = Clock::now();
    Json answer = kill_conflicting_apps();
    auto took = Clock::now() - started;

    EXPECT_EQ(answer, (Json{"Wispr Flow", "Superwhisper"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Conflict] Found Wispr Flow — killing...\n"
              "[Conflict] Wispr Flow ignored quit — force killing\n"
              "[Conflict] Wispr Flow killed\n"
              "[Conflict] Found Superwhisper — killing...\n"
              "[Conflict] Superwhisper ignored quit — force killing\n"
              "[Conflict] Superwhisper killed\n");
    EXPECT_EQ(fake_call_names(),
              (std::vector<std::string>{"app.quit com.electron.wispr-flow", "app.quit com.superwhisper.superwhisper"}));
    for (pid_t pid : {wispr, superwhisper}) {
        int status = end_stand_in(pid, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << pid;
    }
    EXPECT_TRUE(alive(helper));
    EXPECT_GE(took, std::chrono::milliseconds(2 * (1500 + 500)));
}

TEST_F(ConflictsTest, AnAppThatOutlivesTheForceIsNotReported) {
    pid_t superwhisper = start_app("Superwhisper");
    hide_pkill();

    testing::internal::CaptureStderr();
    EXPECT_EQ(kill_conflicting_apps(), Json::array());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Conflict] Found Superwhisper — killing...\n"
              "[Conflict] Superwhisper ignored quit — force killing\n"
              "[Conflict] Superwhisper still running after force kill\n");
    EXPECT_TRUE(alive(superwhisper));
}

TEST_F(ConflictsTest, WithoutPgrepNothingCountsAsRunning) {
    start_app("Wispr Flow");
    start_app("Superwhisper");
    hide_helper_programs();
    RecordingDesktopApp* events = nullptr;
    auto app = std::make_shared<RecordingDesktopApp>();
    events = app.get();

    testing::internal::CaptureStderr();
    EXPECT_FALSE(is_running("superwhisper"));
    EXPECT_EQ(detect_conflicting_apps(), Json::array());
    EXPECT_EQ(kill_conflicting_apps(), Json::array());
    warn_about_conflicting_apps(AppHandle{app});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(events->events().empty());
}

TEST_F(ConflictsTest, WhenTheSecondCheckCannotRunTheAppIsNeitherForcedNorReported) {
    pid_t superwhisper = start_app("Superwhisper");
    fake_app_quit_reaction([&](std::string_view) { hide_helper_programs(); });

    testing::internal::CaptureStderr();
    EXPECT_EQ(kill_conflicting_apps(), Json::array());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Conflict] Found Superwhisper — killing...\n"
              "[Conflict] Superwhisper could not be checked again: pgrep: No such file or directory\n");
    EXPECT_TRUE(alive(superwhisper));
}

TEST_F(ConflictsTest, FailedQuitRequestStillLeadsToTheForceKill) {
    pid_t superwhisper = start_app("Superwhisper");
    fake_app_quit_fails(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kill_conflicting_apps(), Json{"Superwhisper"});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ignored quit — force killing"), std::string::npos);
    int status = end_stand_in(superwhisper, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ConflictsTest, StartupWarningReportsEachRunningAppInTableOrder) {
    // No notification daemon: the notification fails at once and is ignored.
    fake_notifications_unavailable(true);
    auto app = std::make_shared<RecordingDesktopApp>();

    testing::internal::CaptureStderr();
    warn_about_conflicting_apps(AppHandle{app});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(app->events().empty());

    start_app("Superwhisper");
    start_app("Wispr Flow");
    testing::internal::CaptureStderr();
    warn_about_conflicting_apps(AppHandle{app});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Warning] Wispr Flow is running — may intercept keyboard shortcuts\n"
              "[Warning] Superwhisper is running — may intercept keyboard shortcuts\n");
    EXPECT_EQ(app->events(), (std::vector<RecordingDesktopApp::Event>{
                                 {std::string(event_name::APP_CONFLICT), Json("Wispr Flow")},
                                 {std::string(event_name::APP_CONFLICT), Json("Superwhisper")},
                             }));
    fake_notifications_unavailable(false);
}

TEST_F(ConflictsTest, NotificationIsTitledQuendravaAndAFailureIsReturned) {
    reset_fake_calls();
    ASSERT_TRUE(show_notification(AppHandle{}, "body").has_value());
    EXPECT_EQ(fake_call_names(), std::vector<std::string>{"notification Quendrava: body"});
    fake_notifications_unavailable(true);
    auto shown = show_notification(AppHandle{}, "body");
    fake_notifications_unavailable(false);
    ASSERT_FALSE(shown.has_value());
    EXPECT_TRUE(shown.error().starts_with("cannot show the notification: ")) << shown.error();
}

}  // namespace
