// Pasting, copying, the front application and key presses against real
// windows under a real window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/state.h"
#include "engine/app_context.h"
#include "engine/injection.h"
#include "entry_window_process.h"
#include "platform/pasteboard.h"
#include "platform/permissions.h"
#include "platform/settings_panes.h"
#include "platform/system_events.h"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls `condition` until it holds or `limit` passes; for state that only
// the X server or another process can change.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
    auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool front_is(const std::string& identifier) {
    return eventually([&] { return front_app_identifier().value_or("") == identifier; });
}

class DesktopInjection : public ::testing::Test {
protected:
    void SetUp() override {
        PREVIOUS_APP.set(std::nullopt);
        entry = std::make_unique<EntryWindowProcess>("EntryWindow", "Quarterly Document — draft");
        ASSERT_TRUE(entry->wait_for("ready"));
        ASSERT_TRUE(front_is("EntryWindow"));
    }

    std::unique_ptr<EntryWindowProcess> entry;
};

TEST_F(DesktopInjection, PastesIntoTheFocusedEntryAndPutsTheClipboardBack) {
    ASSERT_TRUE(pasteboard_write_text("earlier clip").has_value());
    ASSERT_EQ(entry->clipboard_as_seen(), "clip earlier clip");

    ASSERT_TRUE(inject_text("Hello from dictation ✓").has_value());
    auto pasted_at = Clock::now();
    EXPECT_TRUE(entry->wait_for("text Hello from dictation ✓"));
    EXPECT_EQ(entry->clipboard_as_seen(), "clip Hello from dictation ✓");

    EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip earlier clip"; }, 3s));
    EXPECT_GE(Clock::now() - pasted_at, 700ms);
}

// A held Shift would turn the chord into Ctrl+Shift+V, which an entry does
// not take as a paste.
TEST_F(DesktopInjection, PastesWhileTheUserStillHoldsShift) {
    ASSERT_TRUE(pasteboard_write_text("before shift").has_value());
    ASSERT_EQ(run_program({"xdotool", "keydown", "shift"}), 0);
    auto pasted = inject_text("shift was held");
    run_program({"xdotool", "keyup", "shift"});
    ASSERT_TRUE(pasted.has_value());
    EXPECT_TRUE(entry->wait_for("text shift was held"));
    EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip before shift"; }, 3s));
}

TEST_F(DesktopInjection, ClipboardWithoutTextKeepsThePastedText) {
    entry->send("clip-image");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_EQ(entry->clipboard_as_seen(), "clip-none");

    ASSERT_TRUE(inject_text("stays on the clipboard").has_value());
    EXPECT_TRUE(entry->wait_for("text stays on the clipboard"));
    std::this_thread::sleep_for(1200ms);  // past the 800 ms restore
    EXPECT_EQ(entry->clipboard_as_seen(), "clip stays on the clipboard");
}

TEST_F(DesktopInjection, GetSelectedTextReturnsTheSelectionAndLeavesTheClipboard) {
    entry->send("set hello selected world");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->send("select 6 14");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_TRUE(pasteboard_write_text("user clip").has_value());

    auto selection = get_selected_text();

    ASSERT_TRUE(selection.has_value()) << selection.error();
    EXPECT_EQ(*selection, "selected");
    EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");
}

TEST_F(DesktopInjection, GetSelectedTextWithNothingSelectedIsNone) {
    entry->send("set nothing chosen");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->send("select 3 3");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_TRUE(pasteboard_write_text("user clip").has_value());

    auto selection = get_selected_text();

    ASSERT_TRUE(selection.has_value()) << selection.error();
    EXPECT_EQ(*selection, std::nullopt);
    EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");
}

TEST_F(DesktopInjection, SavesTheFrontApplicationButNeverOurOwnWindow) {
    save_foreground_app_thread();
    EXPECT_EQ(PREVIOUS_APP.copy(), "EntryWindow");

    EntryWindowProcess own("io.quendrava.app", "Quendrava");
    ASSERT_TRUE(own.wait_for("ready"));
    ASSERT_TRUE(front_is("io.quendrava.app"));
    save_foreground_app_thread();
    EXPECT_EQ(PREVIOUS_APP.copy(), "EntryWindow");
}

TEST_F(DesktopInjection, RefocusBringsTheSavedApplicationBack) {
    save_foreground_app_thread();
    ASSERT_EQ(PREVIOUS_APP.copy(), "EntryWindow");
    EntryWindowProcess other("OtherWindow", "Something else");
    ASSERT_TRUE(other.wait_for("ready"));
    ASSERT_TRUE(front_is("OtherWindow"));
    entry->forget_lines();

    refocus_previous_app();

    EXPECT_TRUE(entry->wait_for("focused"));
    EXPECT_TRUE(front_is("EntryWindow"));
    // The paste after a refocus lands in the application that was brought back.
    ASSERT_TRUE(pasteboard_write_text("before refocus").has_value());
    ASSERT_TRUE(inject_text("back again").has_value());
    EXPECT_TRUE(entry->wait_for("text back again"));
    EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip before refocus"; }, 3s));
}

TEST_F(DesktopInjection, GetContextNamesTheWindowAndItsTitle) {
    auto context = get_context();
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->dump(),
              R"({"app_name":"entry_window","window_title":"Quarterly Document — draft","category":"document"})");
}

TEST_F(DesktopInjection, PressesEnterAndTab) {
    ASSERT_TRUE(press_key(NamedKey::enter).has_value());
    EXPECT_TRUE(entry->wait_for("activated"));
    ASSERT_TRUE(press_key(NamedKey::tab).has_value());
    EXPECT_TRUE(entry->wait_for("second-focused"));
}

TEST(DesktopPermissions, XTestAndXInput2AreOfferedByTheServer) {
    EXPECT_TRUE(accessibility_trusted());
    EXPECT_TRUE(input_monitoring_allowed());
    EXPECT_TRUE(request_input_monitoring_access());
}

// The settings programs are looked up in PATH; a stand-in records how it was
// started.
TEST(DesktopSettingsPanes, StartsTheInstalledSettingsProgramOrLogs) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("panes-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path marker = folder / "started-with";
    fs::path program = folder / "xfce4-accessibility-settings";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho \"$0 $#\" > " << marker.string() << "\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    std::string saved_path = std::getenv("PATH");

    setenv("PATH", folder.c_str(), 1);
    open_settings_pane(SettingsPane::accessibility);
    testing::internal::CaptureStderr();
    open_settings_pane(SettingsPane::input_monitoring);
    std::string log = testing::internal::GetCapturedStderr();
    setenv("PATH", saved_path.c_str(), 1);

    EXPECT_TRUE(eventually([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    std::ifstream started(marker);
    std::string line;
    std::getline(started, line);
    EXPECT_EQ(line, program.string() + " 0");
    EXPECT_EQ(log, "[Settings] No settings program for input monitoring on this desktop\n");
    fs::remove_all(folder);
}
}  // namespace
