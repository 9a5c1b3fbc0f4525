#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "shell/app_data.h"
#include "shell/settings_store.h"
#include "support/temp_home.h"

namespace {

TEST(AppData, FolderFollowsXdgDataHomeThenHome) {
    TempHome home;
    EXPECT_EQ(app_data_folder(), home.root() / ".local/share/io.quendrava.app");

    ::setenv("XDG_DATA_HOME", (home.root() / "data").c_str(), 1);
    EXPECT_EQ(app_data_folder(), home.root() / "data/io.quendrava.app");

    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(app_data_folder(), home.root() / ".local/share/io.quendrava.app")
        << "a relative XDG_DATA_HOME does not count";
}

TEST(AppData, EmptyHomeFallsBackToTheUserDatabase) {
    TempHome home;
    ::setenv("HOME", "", 1);
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(home_folder(), std::filesystem::path(entry->pw_dir));
    ::unsetenv("HOME");
    EXPECT_EQ(home_folder(), std::filesystem::path(entry->pw_dir));
}

TEST(AppData, SettingsPathCreatesTheFolderWithAllParents) {
    TempHome home;
    ::setenv("XDG_DATA_HOME", (home.root() / "a/b/c").c_str(), 1);
    auto path = settings_path();
    EXPECT_EQ(path, home.root() / "a/b/c/io.quendrava.app/settings.json");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
