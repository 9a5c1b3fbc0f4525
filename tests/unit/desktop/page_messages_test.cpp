#include <gtest/gtest.h>

#include "desktop/page_messages.h"

namespace {
TEST(PageMessages, InvokeAndServiceMessagesParse) {
    auto invoke = parse_page_message(R"({"id": 7, "kind": "invoke", "command": "get_settings", "args": {"a": 1}})");
    ASSERT_TRUE(invoke.has_value()) << invoke.error();
    EXPECT_EQ(invoke->id, 7);
    EXPECT_EQ(invoke->kind, PageMessage::Kind::invoke);
    EXPECT_EQ(invoke->command, "get_settings");
    EXPECT_EQ(invoke->args, (Json{{"a", 1}}));

    auto service = parse_page_message(R"({"id": 8, "kind": "service", "service": "app", "operation": "name"})");
    ASSERT_TRUE(service.has_value()) << service.error();
    EXPECT_EQ(service->kind, PageMessage::Kind::service);
    EXPECT_EQ(service->service, "app");
    EXPECT_EQ(service->operation, "name");
    EXPECT_EQ(service->args, Json::object());  // absent args: an empty object
}

TEST(PageMessages, MalformedMessagesAreRejected) {
    const char* cases[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"kind": "invoke", "command": "x"})",
        R"({"id": "7", "kind": "invoke", "command": "x"})",
        R"({"id": 1.5, "kind": "invoke", "command": "x"})",
        R"({"id": 1, "command": "x"})",
        R"({"id": 1, "kind": "invoke"})",
        R"({"id": 1, "kind": "invoke", "command": 5})",
        R"({"id": 1, "kind": "service", "service": "app"})",
        R"({"id": 1, "kind": "emit", "command": "x"})",
    };
    for (const char* text : cases) EXPECT_FALSE(parse_page_message(text).has_value()) << text;
}

TEST(PageMessages, OnlyWhiteSpaceMayFollowTheMessage) {
    using namespace std::string_literals;
    const std::string valid = R"({"id": 1, "kind": "invoke", "command": "get_settings"})";
    ASSERT_TRUE(parse_page_message(valid + " \n\t\r"));
    const std::string cases[] = {
        valid + "\0garbage {"s,
        valid + "\0"s,
        valid + "\0}]]"s,
        "\0"s + valid,
        R"({"id": 1, "kind": "invoke", "command": "get_)" + "\0"s + R"(settings"})",
        valid + " x",
    };
    for (const std::string& text : cases) EXPECT_FALSE(parse_page_message(text).has_value()) << text;
}

TEST(PageMessages, RepliesAndEventsAreScriptCalls) {
    EXPECT_EQ(reply_script(3, Json{{"a", "b"}}), R"(window.__quendrava_reply && window.__quendrava_reply(3, true, {"a":"b"});)");
    EXPECT_EQ(reply_script(4, std::unexpected(std::string("Command x not found"))),
              R"(window.__quendrava_reply && window.__quendrava_reply(4, false, "Command x not found");)");
    EXPECT_EQ(event_script("recording-started", nullptr),
              R"(window.__quendrava_event && window.__quendrava_event("recording-started", null);)");
    // Quotes and line breaks in payloads stay inside the string literal.
    EXPECT_EQ(event_script("transcription-result", "say \"hi\"\n</script>"),
              R"(window.__quendrava_event && window.__quendrava_event("transcription-result", "say \"hi\"\n</script>");)");
}

TEST(PageMessages, InvalidUtf8NeverBreaksTheScript) {
    auto script = event_script("transcription-result", Json(std::string("ok \xff\xfe end")));
    EXPECT_NE(script.find("ok \xEF\xBF\xBD\xEF\xBF\xBD end"), std::string::npos) << script;
}
}  // namespace
