#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/commands.h"
#include "core/runtime.h"
#include "core/fake/recording_desktop_app.h"
#include "speech/cloud_client.h"
#include "support/file_util.h"
#include "support/process_state_reset.h"
#include "support/temp_home.h"

namespace {
struct Answer {
    std::promise<CommandResult> promise;
    std::future<CommandResult> future = promise.get_future();
    std::thread::id answered_on;
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { reset_process_state(); }

    // Calls the dispatcher; the answer's thread and value are kept.
    std::shared_ptr<Answer> call(std::string_view name, const Json& args, bool* found = nullptr) {
        auto answer = std::make_shared<Answer>();
        bool matched = invoke_handler(handle, name, args, [answer](CommandResult result) {
            answer->answered_on = std::this_thread::get_id();
            answer->promise.set_value(std::move(result));
        });
        if (found) *found = matched;
        return answer;
    }

    CommandResult result_of(std::string_view name, const Json& args = Json::object()) {
        auto answer = call(name, args);
        EXPECT_EQ(answer->future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
        return answer->future.get();
    }

    TempHome home;
    AppHandle handle{std::make_shared<RecordingDesktopApp>()};
};

TEST_F(Dispatcher, EveryCommandWithItsThread) {
    const std::pair<const char*, CommandRuns> table[] = {
        {"inject_text", CommandRuns::blocking},
        {"get_context", CommandRuns::at_once},
        {"is_recording", CommandRuns::at_once},
        {"stream_chunk", CommandRuns::task},
        {"get_settings", CommandRuns::at_once},
        {"load_history", CommandRuns::blocking},
        {"clear_history", CommandRuns::in_write_order},
        {"get_shortcuts", CommandRuns::at_once},
        {"stop_recording", CommandRuns::session},
        {"set_auth_token", CommandRuns::at_once},
        {"set_vocabulary", CommandRuns::at_once},
        {"start_recording", CommandRuns::session},
        {"is_command_mode", CommandRuns::at_once},
        {"get_audio_level", CommandRuns::at_once},
        {"update_settings", CommandRuns::once_written},
        {"change_shortcut", CommandRuns::once_written},
        {"reset_shortcuts", CommandRuns::once_written},
        {"resume_shortcuts", CommandRuns::at_once},
        {"local_stt_status", CommandRuns::at_once},
        {"stop_command_mode", CommandRuns::session},
        {"suspend_shortcuts", CommandRuns::at_once},
        {"start_command_mode", CommandRuns::session},
        {"save_history_entry", CommandRuns::in_write_order},
        {"remove_history_before", CommandRuns::in_write_order},
        {"open_input_monitoring", CommandRuns::at_once},
        {"kill_conflicting_apps", CommandRuns::blocking},
        {"check_input_monitoring", CommandRuns::at_once},
        {"download_whisper_model", CommandRuns::task},
        {"detect_conflicting_apps", CommandRuns::blocking},
        {"request_input_monitoring", CommandRuns::at_once},
        {"open_accessibility_settings", CommandRuns::at_once},
        {"check_accessibility_permission", CommandRuns::at_once},
    };
    ASSERT_EQ(page_commands().size(), std::size(table));
    for (auto [name, runs] : table) {
        const PageCommand* command = find_page_command(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->runs, runs) << name;
    }
}

TEST_F(Dispatcher, AtOnceCommandsAnswerBeforeReturningTasksAnswerFromTheRuntime) {
    auto at_once = call("is_recording", Json::object());
    EXPECT_EQ(at_once->future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(at_once->answered_on, std::this_thread::get_id());

    // Task arguments are decoded on the runtime too: even a refusal comes from there.
    auto task = call("inject_text", Json::object());
    ASSERT_EQ(task->future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(task->answered_on, std::this_thread::get_id());
    EXPECT_FALSE(task->future.get().has_value());
}

TEST_F(Dispatcher, NamesMustMatchExactly) {
    for (const char* name : {"is_recordin", "Is_recording", "is_recording ", "", "is-recording", "get_settingsx"}) {
        bool found = true;
        auto answer = call(name, Json::object(), &found);
        EXPECT_FALSE(found) << name;
        EXPECT_EQ(answer->future.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << name;
    }
}

TEST_F(Dispatcher, MissingOrMistypedArgumentsAreRefusedWithTheShellsText) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    const Case cases[] = {
        {"set_auth_token", Json::object(),
         "invalid args `token` for command `set_auth_token`: command set_auth_token missing required key token"},
        {"set_auth_token", Json{{"token", nullptr}},
         "invalid args `token` for command `set_auth_token`: invalid type: null, expected a string"},
        {"inject_text", Json{{"text", 5}},
         "invalid args `text` for command `inject_text`: invalid type: integer `5`, expected a string"},
        {"save_history_entry", Json{{"text", Json::array()}},
         "invalid args `text` for command `save_history_entry`: invalid type: sequence, expected a string"},
        {"save_history_entry", Json{{"text", true}},
         "invalid args `text` for command `save_history_entry`: invalid type: boolean `true`, expected a string"},
        {"set_vocabulary", Json{{"terms", Json::object()}},
         "invalid args `terms` for command `set_vocabulary`: invalid type: map, expected a string"},
        {"set_vocabulary", nullptr,
         "invalid args `terms` for command `set_vocabulary`: command set_vocabulary missing required key terms"},
        {"update_settings", Json{{"settings", {{"language", "de"}}}},
         "invalid args `updates` for command `update_settings`: command update_settings missing required key "
         "updates"},
        {"change_shortcut", Json{{"action", "dictate"}},
         "invalid args `shortcutStr` for command `change_shortcut`: command change_shortcut missing required key "
         "shortcutStr"},
        {"change_shortcut", Json{{"shortcutStr", "fn"}},
         "invalid args `action` for command `change_shortcut`: command change_shortcut missing required key action"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto result = result_of(c.command, c.args);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
    // Nothing ran: no settings file, the token untouched.
    EXPECT_FALSE(std::filesystem::exists(home.data_folder() / "settings.json"));
    EXPECT_FALSE(AUTH_TOKEN.copy().has_value());
}

TEST_F(Dispatcher, SettingsAndHistoryGoThroughTheStores) {
    auto updated = result_of("update_settings", Json{{"updates", {{"language", "de"}, {"sound_enabled", false}}}});
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ((*updated)["language"], "de");
    EXPECT_EQ(result_of("get_settings").value()["sound_enabled"], false);
    auto file = Json::parse(read_test_file(home.data_folder() / "settings.json"));
    EXPECT_EQ(file["language"], "de");

    // "updates" takes any JSON value, null included.
    EXPECT_TRUE(result_of("update_settings", Json{{"updates", nullptr}}).has_value());

    auto saved = result_of("save_history_entry", Json{{"text", "hello"}});
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["text"], "hello");
    EXPECT_EQ(result_of("load_history").value().size(), 1u);
    EXPECT_EQ(result_of("clear_history").value(), nullptr);
    EXPECT_EQ(read_test_file(home.data_folder() / "history.json"), "[]");
    EXPECT_EQ(result_of("load_history").value(), Json::array());
}

TEST_F(Dispatcher, SettingsChangesAnswerOnceTheirWriteHasLanded) {
    struct Case {
        const char* command;
        Json args;
        const char* key;
        Json stored;
    } cases[] = {
        {"update_settings", Json{{"updates", {{"language", "sv"}}}}, "language", "sv"},
        {"change_shortcut", Json{{"action", "dictate"}, {"shortcutStr", "ctrl+alt+KeyD"}}, "dictate_shortcut",
         "ctrl+alt+KeyD"},
        {"reset_shortcuts", Json::object(), "dictate_shortcut", "ctrl+shift+Space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The write thread held busy: nothing the command queued can land yet.
        std::promise<void> release;
        spawn_in_write_order([held = release.get_future().share()] { held.wait(); });
        auto answer = call(c.command, c.args);
        EXPECT_EQ(answer->future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "answered before the change was on disk";
        release.set_value();
        ASSERT_EQ(answer->future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto result = answer->future.get();
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_NE(answer->answered_on, std::this_thread::get_id());
        EXPECT_EQ(Json::parse(read_test_file(home.data_folder() / "settings.json"))[c.key], c.stored);
    }
}

TEST_F(Dispatcher, AFailedSettingsWriteIsTheAnswer) {
    // A file where the data folder should be: nothing can be written.
    std::filesystem::remove_all(home.root() / ".local/share");
    write_test_file(home.root() / ".local/share", "not a folder");
    for (auto [command, args] : {std::pair{"update_settings", Json{{"updates", {{"language", "sv"}}}}},
                                 {"change_shortcut", Json{{"action", "dictate"}, {"shortcutStr", "ctrl+alt+KeyD"}}},
                                 {"reset_shortcuts", Json::object()}}) {
        SCOPED_TRACE(command);
        auto result = result_of(command, args);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().find("cannot create a temporary file"), std::string::npos) << result.error();
    }
}

}  // namespace
