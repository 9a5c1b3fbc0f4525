#include <gtest/gtest.h>

#include "core/runtime.h"

#include <csignal>
#include <sys/resource.h>

#include "shell/atomic_file.h"
#include "shell/history_store.h"
#include "shell/settings_store.h"
#include "support/file_util.h"
#include "support/process_state_reset.h"
#include "support/temp_home.h"

namespace {

// Simulates a disk that fills up in the middle of a write: any write past
// `bytes` in a file fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

size_t files_in(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFile, ReplacesContentAndKeepsTheFileMode) {
    TempHome home;
    auto path = home.root() / "f.json";
    write_test_file(path, "old");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_TRUE(write_file_atomically(path, "new content"));
    EXPECT_EQ(read_test_file(path), "new content");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(files_in(home.root()), 1u) << "no temporary file may be left behind";
}

TEST(AtomicFile, WriteThatFailsMidwayLeavesTheOldContent) {
    TempHome home;
    auto path = home.root() / "f.json";
    write_test_file(path, "the old content");
    std::expected<void, std::string> result;
    {
        FileSizeLimit limit(4);
        result = write_file_atomically(path, std::string(1000, 'x'));
    }
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("cannot write"), std::string::npos) << result.error();
    EXPECT_EQ(read_test_file(path), "the old content");
    EXPECT_EQ(files_in(home.root()), 1u);
}

TEST(AtomicFile, MissingFolderIsAnError) {
    TempHome home;
    auto result = write_file_atomically(home.root() / "absent" / "f.json", "x");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("temporary file"), std::string::npos) << result.error();
}

// The stores themselves: a full disk during a save keeps the user's data.
TEST(AtomicFile, StoresKeepTheirFilesWhenTheDiskFillsDuringASave) {
    TempHome home;
    reset_process_state();
    merge_settings(Json{{"language", "de"}});
    wait_for_writes();
    save_history_entry("kept entry");
    auto settings_file = home.data_folder() / "settings.json";
    auto history_file = home.data_folder() / "history.json";
    std::string settings_before = read_test_file(settings_file);
    std::string history_before = read_test_file(history_file);

    testing::internal::CaptureStderr();
    {
        // Room for the log line in the capture file, not for either store's file.
        FileSizeLimit limit(300);
        merge_settings(Json{{"language", "fr"}});
        wait_for_writes();
        save_history_entry(std::string(200, 'y'));
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Settings] Failed to save: "), std::string::npos);
    EXPECT_EQ(read_test_file(settings_file), settings_before);
    EXPECT_EQ(read_test_file(history_file), history_before);
    EXPECT_EQ(files_in(home.data_folder()), 2u);
    reset_process_state();
}

}  // namespace
