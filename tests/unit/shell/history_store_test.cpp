#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <sys/stat.h>

#include "shell/history_store.h"
#include "files_a_store_refuses.h"
#include "support/file_util.h"
#include "support/temp_home.h"

namespace {
using namespace std::string_literals;
using std::chrono::system_clock;
using namespace std::chrono_literals;

class HistoryStore : public ::testing::Test {
protected:
    std::filesystem::path file() const { return home.data_folder() / "history.json"; }
    TempHome home;
};

std::string entries_json(size_t count, size_t first_number = 0) {
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ",";
        text += R"({"id":")" + std::to_string(first_number + i) + R"(-0","text":"t)" +
                std::to_string(first_number + i) + R"(","timestamp":"0"})";
    }
    return text + "]";
}

TEST(HistoryIds, IdAndTimestampFromTheWallClock) {
    struct Case {
        system_clock::time_point at;
        const char* id;
        const char* timestamp;
    } cases[] = {
        {system_clock::time_point{} + 1500ms, "1-500000000", "1000"},
        {system_clock::time_point{} + 1700000000s + 7ns, "1700000000-7", "1700000000000"},
        {system_clock::time_point{} + 999999999ns, "0-999999999", "0"},
        {system_clock::time_point{} - 5s, "0-0", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history_id_at(c.at), c.id);
        EXPECT_EQ(history_timestamp_at(c.at), c.timestamp);
    }
}

TEST_F(HistoryStore, FirstSaveCreatesTheFolderAndAOneEntryArray) {
    Json entry = save_history_entry("héllo \"world\"\n");
    std::string text = read_test_file(file());
    EXPECT_TRUE(std::regex_match(text, std::regex(R"re(\[\{"id":"[1-9][0-9]*-(0|[1-9][0-9]*)",)re"
                                                  R"re("text":"héllo \\"world\\"\\n","timestamp":"[1-9][0-9]*000"\}\])re")))
        << text;
    EXPECT_EQ("[" + entry.dump() + "]", text);
    auto id = entry["id"].get<std::string>();
    auto timestamp = entry["timestamp"].get<std::string>();
    EXPECT_EQ(id.substr(0, id.find('-')) + "000", timestamp) << "both come from the same second here";
}

TEST_F(HistoryStore, NewestFirstAndTheFiveHundredCut) {
    write_test_file(file(), entries_json(500));
    save_history_entry("newest");
    auto entries = read_history();
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().text, "newest");
    EXPECT_EQ(entries[1].text, "t0");
    EXPECT_EQ(entries.back().text, "t498");
}

TEST_F(HistoryStore, LongerFileIsReadWholeAndCutAtTheNextSave) {
    write_test_file(file(), entries_json(600));
    EXPECT_EQ(load_history().size(), 600u);
    save_history_entry("x");
    EXPECT_EQ(load_history().size(), 500u);
}

TEST_F(HistoryStore, MalformedFilesReadAsEmptyAndAreNotRewrittenByReading) {
    const std::pair<const char*, std::string> cases[] = {
        {"element lacks timestamp", R"([{"id":"1-0","text":"a"}])"},
        {"number as id", R"([{"id":1,"text":"a","timestamp":"0"}])"},
        {"text after the bracket", R"([{"id":"1-0","text":"a","timestamp":"0"}] x)"},
        {"known key twice", R"([{"id":"1-0","id":"2-0","text":"a","timestamp":"0"}])"},
        {"array of two strings", R"([["1-0","a"]])"},
        {"array of four strings", R"([["1-0","a","0","x"]])"},
        {"one bad element hides all", R"([{"id":"1-0","text":"a","timestamp":"0"}, 5])"},
        {"object instead of array", R"({"id":"1-0","text":"a","timestamp":"0"})"},
        {"invalid UTF-8", "[{\"id\":\"1-0\",\"text\":\"\x80\",\"timestamp\":\"0\"}]"},
        {"empty file", ""},
        {"truncated", R"([{"id":"1-0","text":"a)"},
        {"NUL and junk after the array", "[{\"id\":\"1-0\",\"text\":\"a\",\"timestamp\":\"0\"}]\0junk]"s},
        {"NUL before the array", "\0[]"s},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        write_test_file(file(), content);
        EXPECT_EQ(load_history(), Json::array());
        EXPECT_EQ(read_test_file(file()), content);
    }
    save_history_entry("only one");
    EXPECT_EQ(read_history().size(), 1u);
}

TEST_F(HistoryStore, AcceptedElementFormsAndDroppedExtraKeys) {
    write_test_file(file(), R"( [{"text":"b","extra":{"n":[1]},"id":"2-0","timestamp":"2000","extra":1},)"
                            R"(["1-5","a","1000"]] )");
    auto entries = read_history();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (HistoryEntry{"2-0", "b", "2000"}));
    EXPECT_EQ(entries[1], (HistoryEntry{"1-5", "a", "1000"}));
    EXPECT_EQ(serialize_history_entry(entries[0]), R"({"id":"2-0","text":"b","timestamp":"2000"})");
    save_history_entry("c");
    std::string text = read_test_file(file());
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_NE(text.find(R"({"id":"2-0","text":"b","timestamp":"2000"},{"id":"1-5","text":"a","timestamp":"1000"}])"),
              std::string::npos)
        << text;
}

TEST_F(HistoryStore, UnknownValuesOfAnyDepthAndNumbersAreSkipped) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    write_test_file(file(), R"([{"id":"2-0","text":"b","timestamp":"2000","n":1e999,"deep":)" + deep +
                                R"(},{"id":"1-0","text":"a","timestamp":"1000","m":[-2.5E-999999]}])");
    auto entries = read_history();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (HistoryEntry{"2-0", "b", "2000"}));
    EXPECT_EQ(entries[1], (HistoryEntry{"1-0", "a", "1000"}));
}

TEST_F(HistoryStore, UnreadableFileSurvivesTheNextSaveBesideIt) {
    // Months of history with one malformed element.
    std::string months = entries_json(300);
    months.insert(months.size() - 1, R"(,{"id":"300-0","text":"no timestamp"})");
    write_test_file(file(), months);
    EXPECT_EQ(load_history(), Json::array());

    testing::internal::CaptureStderr();
    save_history_entry("new");
    std::string log = testing::internal::GetCapturedStderr();
    auto copies = unreadable_copies(home.data_folder(), "history.json");
    ASSERT_EQ(copies.size(), 1u) << log;
    EXPECT_EQ(read_test_file(copies[0]), months);
    EXPECT_EQ(log, "[History] Kept the unreadable history.json as " + copies[0].string() + "\n");
    ASSERT_EQ(read_history().size(), 1u);

    save_history_entry("newer");
    EXPECT_EQ(unreadable_copies(home.data_folder(), "history.json").size(), 1u) << "a readable file is not kept";

    // Clearing an unreadable file keeps it too, and the first copy stays as it was.
    write_test_file(file(), "[1]");
    clear_history();
    copies = unreadable_copies(home.data_folder(), "history.json");
    ASSERT_EQ(copies.size(), 2u);
    std::set<std::string> kept{read_test_file(copies[0]), read_test_file(copies[1])};
    EXPECT_EQ(kept, (std::set<std::string>{months, "[1]"}));
    EXPECT_EQ(read_test_file(file()), "[]");
}

TEST_F(HistoryStore, ClearLeavesTheEmptyArray) {
    save_history_entry("a");
    EXPECT_EQ(clear_history(), nullptr);
    EXPECT_EQ(read_test_file(file()), "[]");
    EXPECT_EQ(load_history(), Json::array());
}

TEST_F(HistoryStore, RemoveBeforeDropsOnlyOlderEntries) {
    write_test_file(file(), R"([{"id":"a","text":"new","timestamp":"2000"},{"id":"b","text":"edge","timestamp":"1000"},)"
                            R"({"id":"c","text":"old","timestamp":"999"},{"id":"d","text":"odd","timestamp":"soon"},)"
                            R"({"id":"e","text":"unknown","timestamp":"0"}])");
    EXPECT_EQ(remove_history_before("1000"), Json(nullptr));
    std::vector<std::string> kept;
    for (auto& entry : read_history()) kept.push_back(entry.text);
    EXPECT_EQ(kept, (std::vector<std::string>{"new", "edge", "odd", "unknown"}));

    auto refused = remove_history_before("yesterday");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(read_history().size(), 4u);

    // A file that is not a history is not rewritten.
    write_test_file(file(), "[1]");
    EXPECT_EQ(remove_history_before("5000"), Json(nullptr));
    EXPECT_EQ(read_test_file(file()), "[1]");
}

TEST_F(HistoryStore, SaveThatCannotWriteStillAnswersTheEntry) {
    write_test_file(home.root() / ".local/share", "not a folder");
    Json entry = save_history_entry("lost");
    EXPECT_EQ(entry["text"], "lost");
    EXPECT_EQ(load_history(), Json::array());
}

TEST_F(HistoryStore, FilesThatAreNotRegularOrTooLargeAreUnreadableAndKeptAside) {
    // A well-formed history, but one byte over the bound.
    std::string padded = entries_json(1) + std::string(HISTORY_FILE_LIMIT - entries_json(1).size() + 1, ' ');
    for (const RefusedFile& c : files_a_store_refuses(padded, HISTORY_FILE_LIMIT)) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.data_folder());
        std::filesystem::create_directories(home.data_folder());
        c.make(file());
        testing::internal::CaptureStderr();
        Json loaded = load_history();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, Json::array());
        EXPECT_EQ(log, "[History] File not read: " + file().string() + c.logged + "\n");

        testing::internal::CaptureStderr();
        Json entry = save_history_entry("after");
        testing::internal::GetCapturedStderr();
        auto copies = unreadable_copies(home.data_folder(), "history.json");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(std::filesystem::symlink_status(copies[0]).type(), c.kept);
        EXPECT_EQ(load_history(), Json::array({entry}));
    }
    EXPECT_EQ(read_test_file(unreadable_copies(home.data_folder(), "history.json")[0]), padded);
}

}  // namespace
