#include <gtest/gtest.h>

#include "core/runtime.h"

#include <future>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>

#include "shell/settings_state.h"
#include "shell/settings_store.h"
#include "files_a_store_refuses.h"
#include "support/file_util.h"
#include "support/process_state_reset.h"
#include "support/temp_home.h"

namespace {
using namespace std::string_literals;

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { reset_process_state(); }
    void TearDown() override { reset_process_state(); }
    std::filesystem::path file() const { return home.data_folder() / "settings.json"; }
    TempHome home;
};

// update_settings' answer, awaited from the test thread.
std::expected<Json, std::string> answer_of_update(const Json& updates) {
    std::promise<std::expected<Json, std::string>> answer;
    update_settings(updates, [&answer](std::expected<Json, std::string> reply) { answer.set_value(std::move(reply)); });
    return answer.get_future().get();
}

AppSettings defaults_with(const std::function<void(AppSettings&)>& change) {
    AppSettings s = default_settings();
    change(s);
    return s;
}

TEST_F(SettingsStore, DefaultsAreTheDocumentedValues) {
    AppSettings d = default_settings();
    EXPECT_EQ(d.hotkey_mode, "ctrl_shift_space");
    EXPECT_EQ(d.recording_mode, "push_to_talk");
    EXPECT_EQ(d.dictate_shortcut, "ctrl+shift+Space");
    EXPECT_EQ(d.command_shortcut, "ctrl+shift+KeyE");
    EXPECT_EQ(d.stt_provider, "groq");
    EXPECT_EQ(d.llm_provider, "groq");
    EXPECT_EQ(d.language, "");
    EXPECT_TRUE(d.auto_inject && d.sound_enabled && d.indicator_enabled);
    EXPECT_EQ(d.translate_source_language, "");
    EXPECT_EQ(d.translate_target_language, "English");
    EXPECT_EQ(d.rewrite_style, "professional");
}

struct LoadCase {
    const char* name;
    std::string file;  // empty name means no file at all
    AppSettings expected;
};

TEST_F(SettingsStore, LoadReadsStrictlyAndFallsBackToDefaultsAsAWhole) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    std::string deep_objects = "1";
    for (int i = 0; i < 300; ++i) deep_objects = "{\"k\": [" + deep_objects + "]}";
    const LoadCase cases[] = {
        {"only recording mode", R"({"recording_mode": "toggle"})",
         defaults_with([](AppSettings& s) { s.recording_mode = "toggle"; })},
        {"unknown key beside a known one", R"({"theme": 3, "rewrite_style": "formal"})",
         defaults_with([](AppSettings& s) { s.rewrite_style = "formal"; })},
        {"unknown key with a nested value", R"({"x": {"a": [1, {"b": null}]}, "language": "de"})",
         defaults_with([](AppSettings& s) { s.language = "de"; })},
        {"unknown key given twice", R"({"x": 1, "x": 2, "language": "fr"})",
         defaults_with([](AppSettings& s) { s.language = "fr"; })},
        {"white space around the value", " \t\r\n{\"auto_inject\": false}\n\n ",
         defaults_with([](AppSettings& s) { s.auto_inject = false; })},
        {"text beyond ASCII", R"({"rewrite_style": "förmlich – 正式"})",
         defaults_with([](AppSettings& s) { s.rewrite_style = "förmlich – 正式"; })},
        {"escapes in a value", R"({"language": "a\"b\\c\u00e9\n"})",
         defaults_with([](AppSettings& s) { s.language = "a\"b\\c\xc3\xa9\n"; })},
        {"array of two strings", R"(["hk", "toggle"])",
         defaults_with([](AppSettings& s) { s.hotkey_mode = "hk"; s.recording_mode = "toggle"; })},
        {"array of all thirteen",
         R"(["a","b","c","d","e","f","g",false,false,false,"k","l","m"])",
         AppSettings{"a", "b", "c", "d", "e", "f", "g", false, false, false, "k", "l", "m"}},
        {"string for a boolean", R"({"auto_inject": "yes"})", default_settings()},
        {"boolean for a text", R"({"language": true, "rewrite_style": "formal"})", default_settings()},
        {"null for a text", R"({"dictate_shortcut": null})", default_settings()},
        {"a known key twice", R"({"language": "de", "language": "de"})", default_settings()},
        {"text after the closing brace", R"({"language": "de"} x)", default_settings()},
        {"two values", R"({"language": "de"}{})", default_settings()},
        {"empty file", "", default_settings()},
        {"only white space", "  \n", default_settings()},
        {"neither object nor array", R"("language")", default_settings()},
        {"truncated", R"({"language": "de", "rewrite)", default_settings()},
        {"fourteen elements", R"(["a","b","c","d","e","f","g",true,true,true,"k","l","m","n"])", default_settings()},
        {"array element of the wrong type", R"(["a", 7])", default_settings()},
        {"invalid UTF-8 in a value", "{\"language\": \"\xff\xfe\"}", default_settings()},
        {"overlong UTF-8 encoding", "{\"language\": \"\xc0\xaf\"}", default_settings()},
        {"UTF-8 encoded surrogate", "{\"language\": \"\xed\xa0\x80\"}", default_settings()},
        {"lead byte that starts no sequence", "{\"language\": \"\xf8\x80\x80\"}", default_settings()},
        {"code point beyond U+10FFFF", "{\"language\": \"\xf4\x90\x80\x80\"}", default_settings()},
        {"byte-order mark", "\xef\xbb\xbf{\"language\": \"de\"}", default_settings()},
        {"very deep nesting under an unknown key", "{\"x\": " + deep + ", \"language\": \"de\"}",
         defaults_with([](AppSettings& s) { s.language = "de"; })},
        {"deep objects under an unknown key", "{\"x\": " + deep_objects + ", \"language\": \"de\"}",
         defaults_with([](AppSettings& s) { s.language = "de"; })},
        {"numbers no double holds under an unknown key",
         R"({"x": 1e999, "y": [-1E+400, 123456789012345678901234567890], "language": "de"})",
         defaults_with([](AppSettings& s) { s.language = "de"; })},
        {"odd but valid strings under an unknown key", R"({"x": "\ud800 \/ \u0000", "language": "de"})",
         defaults_with([](AppSettings& s) { s.language = "de"; })},
        {"very deep nesting under a known key", "{\"language\": " + deep + "}", default_settings()},
        {"deep unknown value left open", "{\"x\": " + std::string(300, '[') + ", \"language\": \"de\"}",
         default_settings()},
        {"brackets crossed in an unknown value", R"({"x": [{"a": 1]}, "language": "de"})", default_settings()},
        {"bad number under an unknown key", R"({"x": 01, "language": "de"})", default_settings()},
        {"bad escape under an unknown key", R"({"x": "\q", "language": "de"})", default_settings()},
        {"control character under an unknown key", "{\"x\": \"a\tb\", \"language\": \"de\"}",
         default_settings()},
        {"NUL and junk after the object", "{\"language\": \"fr\"}\0garbage {"s, default_settings()},
        {"NUL and junk after the array", "[\"hk\",\"toggle\"]\0]]]"s, default_settings()},
        {"NUL alone after the value", "{\"language\": \"fr\"}\0"s, default_settings()},
        {"NUL inside a text", "{\"language\": \"f\0r\"}"s, default_settings()},
        {"comment", "{\"language\": \"de\" /* c */}", default_settings()},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_test_file(file(), c.file);
        EXPECT_EQ(load_settings(), c.expected);
        EXPECT_EQ(read_test_file(file()), c.file) << "loading must never rewrite the file";
    }
}

TEST_F(SettingsStore, UnknownValueOfAnyDepthIsSkippedWithoutRecursion) {
    // Far deeper than any stack would hold one frame per level, within the
    // size a settings file may have.
    const std::size_t depth = 500'000;
    write_test_file(file(), "{\"x\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"language\": \"de\"}");
    EXPECT_EQ(load_settings().language, "de");
}

TEST_F(SettingsStore, UnreadableFileIsKeptBesideTheFirstSaveOverIt) {
    const std::string broken = R"({"language": "de", "rewrite_style": "casual", "auto_inject": "yes"})";
    write_test_file(file(), broken);
    EXPECT_EQ(load_settings(), default_settings());
    testing::internal::CaptureStderr();
    merge_settings(Json{{"rewrite_style", "formal"}});
    wait_for_writes();
    std::string log = testing::internal::GetCapturedStderr();
    auto copies = unreadable_copies(home.data_folder(), "settings.json");
    ASSERT_EQ(copies.size(), 1u) << log;
    EXPECT_EQ(read_test_file(copies[0]), broken);
    EXPECT_EQ(log, "[Settings] Kept the unreadable settings.json as " + copies[0].string() + "\n[Settings] Saved to " +
                       file().string() + "\n");
    EXPECT_EQ(load_settings().rewrite_style, "formal");

    merge_settings(Json::object());
    wait_for_writes();
    EXPECT_EQ(unreadable_copies(home.data_folder(), "settings.json").size(), 1u) << "a readable file is not kept";

    // A second unreadable file, in the same second or not, never replaces the first copy.
    write_test_file(file(), "not json");
    merge_settings(Json::object());
    wait_for_writes();
    copies = unreadable_copies(home.data_folder(), "settings.json");
    ASSERT_EQ(copies.size(), 2u);
    std::set<std::string> kept{read_test_file(copies[0]), read_test_file(copies[1])};
    EXPECT_EQ(kept, (std::set<std::string>{broken, "not json"}));
}

TEST_F(SettingsStore, MissingFileGivesDefaultsAndLeavesNoFile) {
    EXPECT_EQ(load_settings(), default_settings());
    EXPECT_EQ(current_settings(), default_settings());
    EXPECT_FALSE(SETTINGS.copy().has_value()) << "current_settings must not store the defaults";
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsStore, HugeFileOfGarbageGivesDefaults) {
    write_test_file(file(), "{\"language\": \"" + std::string(8 << 20, 'a'));
    EXPECT_EQ(load_settings(), default_settings());
}

TEST_F(SettingsStore, PrettyAndCompactFormsAreExact) {
    AppSettings s = default_settings();
    s.language = "quote\" backslash\\ tab\t nl\n ctl\x01 é";
    EXPECT_EQ(serialize_settings_pretty(s),
              "{\n"
              "  \"hotkey_mode\": \"ctrl_shift_space\",\n"
              "  \"recording_mode\": \"push_to_talk\",\n"
              "  \"dictate_shortcut\": \"ctrl+shift+Space\",\n"
              "  \"command_shortcut\": \"ctrl+shift+KeyE\",\n"
              "  \"stt_provider\": \"groq\",\n"
              "  \"llm_provider\": \"groq\",\n"
              "  \"language\": \"quote\\\" backslash\\\\ tab\\t nl\\n ctl\\u0001 é\",\n"
              "  \"auto_inject\": true,\n"
              "  \"sound_enabled\": true,\n"
              "  \"indicator_enabled\": true,\n"
              "  \"translate_source_language\": \"\",\n"
              "  \"translate_target_language\": \"English\",\n"
              "  \"rewrite_style\": \"professional\"\n"
              "}");
    EXPECT_EQ(serialize_settings(default_settings()),
              R"({"hotkey_mode":"ctrl_shift_space","recording_mode":"push_to_talk",)"
              R"("dictate_shortcut":"ctrl+shift+Space","command_shortcut":"ctrl+shift+KeyE",)"
              R"("stt_provider":"groq","llm_provider":"groq","language":"","auto_inject":true,)"
              R"("sound_enabled":true,"indicator_enabled":true,"translate_source_language":"",)"
              R"("translate_target_language":"English","rewrite_style":"professional"})");
}

TEST_F(SettingsStore, WrittenFileReadsBackToTheSameRecord) {
    AppSettings s = AppSettings{"a", "toggle", "hold:ctrl+alt", "", "x", "y", "日本語", false, true, false,
                                "", "Deutsch", "casual \"quoted\""};
    write_test_file(file(), serialize_settings_pretty(s));
    EXPECT_EQ(load_settings(), s);
}

struct MergeCase {
    const char* name;
    Json updates;
    AppSettings expected;
};

TEST_F(SettingsStore, MergeTakesOnlyValuesOfTheFieldsTypeAndAlwaysRewritesTheFile) {
    const MergeCase cases[] = {
        {"number for a text", Json{{"rewrite_style", 5}}, default_settings()},
        {"null for a text", Json{{"language", nullptr}}, default_settings()},
        {"string for a boolean", Json{{"auto_inject", "false"}}, default_settings()},
        {"empty array", Json::array(), default_settings()},
        {"a string", Json("x"), default_settings()},
        {"null", Json(nullptr), default_settings()},
        {"unknown key beside a known one", Json{{"translate_target_language", "German"}, {"extra", true}},
         defaults_with([](AppSettings& s) { s.translate_target_language = "German"; })},
        {"empty shortcut is accepted", Json{{"dictate_shortcut", ""}},
         defaults_with([](AppSettings& s) { s.dictate_shortcut = ""; })},
        {"booleans", Json{{"sound_enabled", false}, {"indicator_enabled", false}},
         defaults_with([](AppSettings& s) { s.sound_enabled = false; s.indicator_enabled = false; })},
        {"mixed good and bad", Json{{"recording_mode", "toggle"}, {"auto_inject", 1}, {"language", "it"}},
         defaults_with([](AppSettings& s) { s.recording_mode = "toggle"; s.language = "it"; })},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        std::filesystem::remove(file());
        auto reply = answer_of_update(c.updates);
        EXPECT_EQ(current_settings(), c.expected);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->dump(), serialize_settings(c.expected));
        EXPECT_EQ(read_test_file(file()), serialize_settings_pretty(c.expected));
    }
}

TEST_F(SettingsStore, ChangedFieldKeepsItsLineBetweenItsNeighbours) {
    merge_settings(Json{{"translate_target_language", "German"}});
    wait_for_writes();
    std::string text = read_test_file(file());
    EXPECT_NE(text.find("  \"translate_source_language\": \"\",\n"
                        "  \"translate_target_language\": \"German\",\n"
                        "  \"rewrite_style\": \"professional\"\n}"),
              std::string::npos)
        << text;
}

TEST_F(SettingsStore, MergesAccumulateOverTheStoredRecord) {
    SETTINGS.set(load_settings());
    merge_settings(Json{{"language", "de"}});
    wait_for_writes();
    merge_settings(Json{{"rewrite_style", "formal"}});
    wait_for_writes();
    EXPECT_EQ(get_settings()["language"], "de");
    EXPECT_EQ(get_settings()["rewrite_style"], "formal");
    EXPECT_EQ(load_settings(), current_settings());
}

TEST_F(SettingsStore, FailedWriteIsLoggedAndTheNewValuesStillApply) {
    // A file where the data folder should be: the folder cannot be created.
    write_test_file(home.root() / ".local/share", "not a folder");
    testing::internal::CaptureStderr();
    merge_settings(Json{{"language", "es"}});
    wait_for_writes();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("[Settings] Failed to save: ", 0), 0u) << log;
    EXPECT_EQ(log.back(), '\n');
    EXPECT_EQ(get_settings()["language"], "es");
}

TEST_F(SettingsStore, UpdateAnswersOnlyOnceTheChangeIsOnDisk) {
    // The write thread is held busy: the change is in SETTINGS, not yet on disk.
    std::promise<void> release;
    spawn_in_write_order([held = release.get_future().share()] { held.wait(); });
    std::promise<std::string> file_at_answer;
    auto answered = file_at_answer.get_future();
    update_settings(Json{{"language", "nl"}}, [&, path = file()](std::expected<Json, std::string> reply) {
        file_at_answer.set_value(reply ? read_test_file(path) : reply.error());
    });
    EXPECT_EQ(current_settings().language, "nl");
    EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "answered before the write ran";
    release.set_value();
    EXPECT_EQ(answered.get(), serialize_settings_pretty(current_settings()));
}

TEST_F(SettingsStore, AFailedWriteIsTheAnswer) {
    write_test_file(home.root() / ".local/share", "not a folder");
    testing::internal::CaptureStderr();
    auto reply = answer_of_update(Json{{"language", "es"}});
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("cannot create a temporary file"), std::string::npos) << reply.error();
}

TEST_F(SettingsStore, WritesDoNotWaitBehindTheBlockingPool) {
    // Every thread of the blocking pool busy, and more queued behind them,
    // until the settings write has landed.
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    for (int i = 0; i < 64; ++i) spawn_blocking_job([held] { held.wait(); });
    std::promise<void> saved;
    merge_settings(Json{{"language", "pt"}}, [&saved](auto written) {
        if (written) saved.set_value();
    });
    auto landed = saved.get_future().wait_for(std::chrono::seconds(10));
    release.set_value();
    ASSERT_EQ(landed, std::future_status::ready) << "the write queued behind the blocking pool";
    EXPECT_EQ(load_settings().language, "pt");
}

TEST_F(SettingsStore, FilesThatAreNotRegularOrTooLargeAreUnreadableAndKeptAside) {
    // Well-formed settings, but one byte over the bound.
    std::string padded = R"({"language": "de"})" + std::string(SETTINGS_FILE_LIMIT, ' ');
    for (const RefusedFile& c : files_a_store_refuses(padded, SETTINGS_FILE_LIMIT)) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        std::filesystem::remove_all(home.data_folder());
        std::filesystem::create_directories(home.data_folder());
        c.make(file());
        testing::internal::CaptureStderr();
        AppSettings loaded = load_settings();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, default_settings());
        EXPECT_EQ(log, "[Settings] File not read: " + file().string() + c.logged + "\n");

        testing::internal::CaptureStderr();
        auto reply = answer_of_update(Json{{"language", "it"}});
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reply) << reply.error();
        auto copies = unreadable_copies(home.data_folder(), "settings.json");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(std::filesystem::symlink_status(copies[0]).type(), c.kept);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file())));
        EXPECT_EQ(load_settings().language, "it");
    }
    // The over-long one is kept byte for byte.
    EXPECT_EQ(read_test_file(unreadable_copies(home.data_folder(), "settings.json")[0]), padded);
}

TEST_F(SettingsStore, SuccessfulWriteLogsThePath) {
    testing::internal::CaptureStderr();
    merge_settings(Json::object());
    wait_for_writes();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Settings] Saved to " + file().string() + "\n");
}

}  // namespace
