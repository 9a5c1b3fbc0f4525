#include <gtest/gtest.h>

#include <set>

#include "shell/atomic_file.h"
#include "shell/leftover_files.h"
#include "support/file_util.h"
#include "support/temp_home.h"

namespace {
namespace fs = std::filesystem;

TEST(LeftoverFiles, TemporaryNamesAreRecognisedExactly) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {".history.json.a1B2c3", "history.json"},
        {".settings.json.XXXXXX", "settings.json"},
        {".ggml-base.en.bin.Zz09aA", "ggml-base.en.bin"},
        {".x.abcdef", "x"},
        {"history.json.a1B2c3", std::nullopt},    // no leading dot
        {".history.json.a1B2c", std::nullopt},    // five letters
        {".history.json.a1B2c3d", std::nullopt},  // seven letters
        {".history.json.a1-2c3", std::nullopt},   // not a letter or digit
        {".history.json-a1B2c3", std::nullopt},   // no dot before the six
        {"..abcdef", std::nullopt},               // no name
        {".abcdef", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, target] : cases) EXPECT_EQ(file_replaced_by_temporary(name), target) << name;
}

TEST(LeftoverFiles, OnlyTemporaryFilesOfOurOwnTargetsAreRemoved) {
    TempHome home;
    fs::path folder = home.root();
    const std::set<std::string> ours = {".history.json.Ab12Cd", ".settings.json.000000"};
    const std::set<std::string> others = {
        "history.json",           ".history.json.bak",     "history.json.unreadable-20260101T000000Z",
        ".notes.txt.Ab12Cd",      ".history.json.Ab12Cd~", "settings.json",
    };
    for (const auto& name : ours) write_test_file(folder / name, "partial");
    for (const auto& name : others) write_test_file(folder / name, "keep");
    // A folder and a link with our pattern: not files of ours to remove.
    fs::create_directory(folder / ".history.json.Folder");
    write_test_file(folder / "elsewhere", "target of a link");
    fs::create_symlink(folder / "elsewhere", folder / ".settings.json.Link00");

    testing::internal::CaptureStderr();
    remove_leftover_temporary_files(folder, [](std::string_view target) {
        return target == "history.json" || target == "settings.json";
    });
    std::string log = testing::internal::GetCapturedStderr();

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
    std::set<std::string> expected = others;
    expected.insert({".history.json.Folder", "elsewhere", ".settings.json.Link00"});
    EXPECT_EQ(left, expected);
    for (const auto& name : others) EXPECT_EQ(read_test_file(folder / name), "keep") << name;
    EXPECT_EQ(read_test_file(folder / "elsewhere"), "target of a link");
    for (const auto& name : ours)
        EXPECT_NE(log.find("[Startup] Removed a leftover temporary file: " + (folder / name).string() + "\n"),
                  std::string::npos)
            << log;
}

TEST(LeftoverFiles, MissingFolderIsNoError) {
    TempHome home;
    remove_leftover_temporary_files(home.root() / "absent", [](std::string_view) { return true; });
    EXPECT_FALSE(fs::exists(home.root() / "absent"));
}
}  // namespace
