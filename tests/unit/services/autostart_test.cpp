#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "desktop/services/autostart.h"
#include "desktop/services/running_executable.h"
#include "shell/atomic_file.h"
#include "support/minisign_fixture.h"

namespace {

namespace fs = std::filesystem;

class AutostartTest : public testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_folder("autostart-test");
        saved_home = getenv_or_empty("HOME");
        saved_config = getenv_or_empty("XDG_CONFIG_HOME");
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }
    void TearDown() override {
        restore("HOME", saved_home);
        restore("XDG_CONFIG_HOME", saved_config);
        fs::remove_all(folder);
    }

    static std::optional<std::string> getenv_or_empty(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }

    fs::path entry() const { return folder / "config" / "autostart" / "io.quendrava.app.desktop"; }

    static std::string entry_for(const std::string& exec_line, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=Quendrava\nExec=" + exec_line + "\n" + extra;
    }

    static std::string our_exec() { return "\"" + running_executable_path().value().string() + "\""; }

    void write_entry(const std::string& text) const {
        fs::create_directories(entry().parent_path());
        std::ofstream(entry()) << text;
    }

    fs::path folder;
    std::optional<std::string> saved_home, saved_config;
};

TEST_F(AutostartTest, EnableWritesAnEntryForThisExecutableAndDisableSwitchesItOff) {
    EXPECT_EQ(autostart_entry_path(), entry());
    EXPECT_EQ(is_autostart_enabled(), false);

    ASSERT_TRUE(enable_autostart().has_value());
    auto text = read_whole_file(entry());
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text->find("\nExec=" + our_exec() + "\n"), std::string::npos) << *text;
    EXPECT_EQ(is_autostart_enabled(), true);
    // Nothing but the entry is left in the folder (the temporary file was renamed).
    EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(disable_autostart().has_value());
    EXPECT_NE(read_whole_file(entry()).value_or("").find("\nHidden=true\n"), std::string::npos);
    EXPECT_EQ(is_autostart_enabled(), false);
    EXPECT_TRUE(disable_autostart().has_value()) << "disabling twice is not an error";
    EXPECT_EQ(is_autostart_enabled(), false);
}

TEST_F(AutostartTest, EntriesThatDoNotStartThisExecutableCountAsOff) {
    const std::string cases[] = {
        entry_for("\"/opt/other/quendrava\""),
        entry_for(our_exec(), "Hidden=true\n"),
        entry_for(our_exec(), "X-GNOME-Autostart-enabled=false\n"),
        "[Other Group]\nExec=" + our_exec() + "\n",
    };
    for (const auto& text : cases) {
        write_entry(text);
        EXPECT_EQ(is_autostart_enabled(), false) << text;
    }
    write_entry(entry_for(our_exec(), "Hidden=false\n"));
    EXPECT_EQ(is_autostart_enabled(), true);
}

TEST_F(AutostartTest, WithoutXdgConfigHomeTheEntryGoesUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(autostart_entry_path(), folder / "home" / ".config" / "autostart" / "io.quendrava.app.desktop");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // ignored: only absolute paths count
    EXPECT_EQ(autostart_entry_path(), folder / "home" / ".config" / "autostart" / "io.quendrava.app.desktop");
    ASSERT_TRUE(enable_autostart().has_value());
    EXPECT_EQ(is_autostart_enabled(), true);
}

TEST_F(AutostartTest, StartupStepEnablesWhenOffAndReportsEachOutcome) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string line_start;
        bool enabled_after;
    };
    const Case cases[] = {
        {"off", [] {}, "[Startup] Autostart enabled — Quendrava will launch on login\n", true},
        {"on", [&] { write_entry(entry_for(our_exec())); }, "[Startup] Autostart already enabled\n", true},
        {"other copy", [&] { write_entry(entry_for("\"/opt/q\"")); },
         "[Startup] Autostart enabled — Quendrava will launch on login\n", true},
        {"switched off here", [&] { ASSERT_TRUE(disable_autostart().has_value()); },
         "[Startup] Autostart left off — switched off by the user\n", false},
        {"switched off in the desktop's settings",
         [&] { write_entry(entry_for(our_exec(), "X-GNOME-Autostart-enabled=false\n")); },
         "[Startup] Autostart left off — switched off by the user\n", false},
        {"folder blocked by a file",
         [&] {
             fs::create_directories(folder / "config");
             std::ofstream(folder / "config" / "autostart") << "not a folder";
         },
         "[Startup] Failed to enable autostart: ", false},
        {"entry unreadable", [&] { fs::create_directories(entry()); }, "[Startup] Autostart check failed: ", false},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder / "config");
        c.prepare();
        testing::internal::CaptureStderr();
        ensure_launch_at_login();
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(printed.starts_with(c.line_start)) << c.name << ": " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.name << ": " << printed;
        EXPECT_EQ(is_autostart_enabled().value_or(false), c.enabled_after) << c.name;
    }
}

TEST_F(AutostartTest, StartupStepLeavesAnEnabledEntryUntouched) {
    std::string text = entry_for(our_exec(), "Comment=written by the user\n");
    write_entry(text);
    testing::internal::CaptureStderr();
    ensure_launch_at_login();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Startup] Autostart already enabled\n");
    EXPECT_EQ(read_whole_file(entry()).value_or(""), text);
}

}  // namespace
