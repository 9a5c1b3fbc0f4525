#include <gtest/gtest.h>

#include <tuple>

#include "desktop/page_origin.h"

namespace {
TEST(PageOrigin, OnlyOurSchemeAndHostCountAsLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"quendrava://localhost/index.html", true},
        {"quendrava://localhost/", true},
        {"quendrava://localhost", true},
        {"quendrava://localhost/assets/x.js?y=1#z", true},
        {"quendrava://localhost.evil.example/index.html", false},
        {"quendrava://evil/index.html", false},
        {"quendravax://localhost/index.html", false},
        {"QUENDRAVA://localhost/index.html", false},
        {"http://127.0.0.1:8000/index.html", false},
        {"https://quendrava.io/", false},
        {"file:///tmp/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (auto [uri, local] : cases) EXPECT_EQ(is_local_page_uri(uri), local) << uri;
}

TEST(PageOrigin, FramesMayHoldOurPagesAndSrcdocDocumentsOnly) {
    EXPECT_TRUE(may_load_in_frame("quendrava://localhost/overlay.html"));
    EXPECT_TRUE(may_load_in_frame("about:srcdoc"));
    // The navigation cannot tell a frame from the window's own page.
    EXPECT_FALSE(may_load_in_frame("about:blank"));
    EXPECT_FALSE(may_load_in_frame("http://127.0.0.1/frame.html"));
    EXPECT_FALSE(may_load_in_frame("data:text/html,<script>1</script>"));
    EXPECT_FALSE(may_load_in_frame("about:blank#x"));
}

TEST(PageOrigin, AboutAddressesNeverReachTheSystemBrowser) {
    const std::pair<const char*, bool> cases[] = {
        {"https://quendrava.io/help", true},
        {"http://127.0.0.1:8000/", true},
        {"mailto:help@quendrava.io", true},
        {"about:blank", false},
        {"about:blank#x", false},
        {"about:srcdoc", false},
        {"", false},
    };
    for (auto [uri, opens] : cases) EXPECT_EQ(opens_in_system_browser(uri), opens) << uri;
}

TEST(PageOrigin, PageAddressesAreLocal) {
    EXPECT_EQ(page_url("index.html"), "quendrava://localhost/index.html");
    EXPECT_EQ(page_url("/overlay.html"), "quendrava://localhost/overlay.html");
    EXPECT_TRUE(is_local_page_uri(page_url("index.html")));
}

TEST(PageOrigin, OnlyTheMicrophoneIsGrantedAndOnlyToOurPages) {
    const char* ours = "quendrava://localhost/index.html";
    const std::tuple<const char*, PermissionAsk, bool> cases[] = {
        {ours, {true, true, false, false}, true},
        {"quendrava://localhost/overlay.html", {true, true, false, false}, true},
        {ours, {true, true, true, false}, false},    // camera with it
        {ours, {true, false, true, false}, false},   // camera alone
        {ours, {true, true, false, true}, false},    // screen capture
        {ours, {true, false, false, false}, false},  // a device query of no kind
        {ours, {false, false, false, false}, false}, // notifications, geolocation, ...
        {"http://127.0.0.1:8000/", {true, true, false, false}, false},
        {"quendrava://evil/index.html", {true, true, false, false}, false},
        {"about:blank", {true, true, false, false}, false},
    };
    for (const auto& [uri, ask, granted] : cases) {
        EXPECT_EQ(grants_permission(uri, ask), granted)
            << uri << " media " << ask.user_media << " audio " << ask.audio << " video " << ask.video << " display "
            << ask.display;
    }
}
}  // namespace
