#include <gtest/gtest.h>

#include "desktop/page_message_text.h"
#include "desktop/page_messages.h"

namespace {
TEST(PageMessages, InvokeAndServiceMessagesParse) {
    auto invoke = parse_page_message(R"({"id": 7, "kind": "invoke", "command": "get_settings", "args": {"a": 1}})");
    ASSERT_TRUE(invoke.has_value()) << invoke.error().text;
    EXPECT_EQ(invoke->id, 7);
    EXPECT_EQ(invoke->kind, PageMessage::Kind::invoke);
    EXPECT_EQ(invoke->command, "get_settings");
    EXPECT_EQ(invoke->args, (Json{{"a", 1}}));

    auto service = parse_page_message(R"({"id": 8, "kind": "service", "service": "app", "operation": "name"})");
    ASSERT_TRUE(service.has_value()) << service.error().text;
    EXPECT_EQ(service->kind, PageMessage::Kind::service);
    EXPECT_EQ(service->service, "app");
    EXPECT_EQ(service->operation, "name");
    EXPECT_EQ(service->args, Json::object());  // absent args: an empty object
}

TEST(PageMessages, MessagesWithoutAReadableIdAreRejectedWithoutOne) {
    const char* cases[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"kind": "invoke", "command": "x"})",
        R"({"id": "7", "kind": "invoke", "command": "x"})",
        R"({"id": 1.5, "kind": "invoke", "command": "x"})",
        R"({"id": 18446744073709551615, "kind": "invoke", "command": "x"})",
        R"({"id": 1, "kind": "invoke", "command": "x")",  // cut short
        R"({"args": {"id": 1}, "kind": "invoke", "command": "x"})",  // an id below the top level
    };
    for (const char* text : cases) {
        auto parsed = parse_page_message(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_FALSE(parsed.error().id.has_value()) << text;
    }
}

// Everything that can be refused once the id is known is answered under that id.
TEST(PageMessages, UnusableMessagesWithAnIdAreRefusedUnderThatId) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 1, "command": "x"})", "without text field kind"},
        {R"({"id": 1, "kind": "invoke"})", "without text field command"},
        {R"({"id": 1, "kind": "invoke", "command": 5})", "without text field command"},
        {R"({"id": 1, "kind": "invoke", "command": ["get_settings"]})", "without text field command"},
        {R"({"id": 1, "kind": "invoke", "command": null})", "without text field command"},
        {R"({"id": 1, "kind": "service", "service": "app"})", "without text field operation"},
        {R"({"id": 1, "kind": "service", "service": {"a": 1}, "operation": "name"})", "without text field service"},
        {R"({"id": 1, "kind": "emit", "command": "x"})", "unknown bridge message kind emit"},
        {R"({"id": 1, "kind": "invoke", "command": "x", "args": {"text": "\ud800"}})", "not Unicode"},
        {R"({"id": 1, "kind": "invoke", "command": "x", "args": {"text": "a\udc00b"}})", "not Unicode"},
        {R"({"id": 1, "kind": "invoke", "command": "x", "args": ["\ud800\ud800\udc00"]})", "not Unicode"},
        {R"({"args": {"\udbff": 1}, "kind": "invoke", "command": "x", "id": 1})", "not Unicode"},
        {R"({"id": 1, "kind": "invoke", "command": "get_\ud83d"})", "not Unicode"},
        {"{\"id\": 1, \"kind\": \"invoke\", \"command\": \"x\", \"args\": {\"t\": \"\xff\"}}", "not Unicode"},
        {"{\"id\": 1, \"kind\": \"invoke\", \"command\": \"x\", \"args\": {\"t\": \"\xed\xa0\x80\"}}",
         "not Unicode"},    };
    for (auto [text, reason] : cases) {
        auto parsed = parse_page_message(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().id, std::optional<std::int64_t>(1)) << text;
        EXPECT_NE(parsed.error().text.find(reason), std::string::npos) << text << ": " << parsed.error().text;
    }
}

// A raw control character (NUL above all) inside a string is not JSON, yet the
// id around it is readable, so the call is answered.
TEST(PageMessages, RawControlCharactersInStringsAreRefusedUnderTheId) {
    using namespace std::string_literals;
    const std::string cases[] = {
        R"({"id": 1, "kind": "invoke", "command": "a)" + "\0"s + R"(b"})",
        R"({"args": ")" + "\0"s + R"(", "id": 1, "kind": "invoke", "command": "x"})",
        R"({"id": 1, "kind": "invoke", "command": "x", "args": {"t": "tab)" + "\t"s + R"(here"}})",
    };
    for (const std::string& text : cases) {
        auto parsed = parse_page_message(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().id, std::optional<std::int64_t>(1)) << text;
        EXPECT_EQ(parsed.error().text, "bridge message is not a JSON object") << text;
    }
}

// The relay's literal gives back the page's text exactly, whatever it holds.
TEST(PageMessages, TheRelayedLiteralIsTheTextThePagePosted) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {R"("{\"id\":1}")", R"({"id":1})"},
        {R"("a\u0000b")", "a\0b"s},
        {R"("a\ud800b")", "a\xED\xA0\x80" "b"},      // a lone surrogate, in its three-byte form
        {R"("\udc00")", "\xED\xB0\x80"},
        {R"("\ud83d\ude00 \u00e9")", "\xF0\x9F\x98\x80 \xC3\xA9"},
        {R"("\\ud800 \/ \b\f\n\r\t")", "\\ud800 / \b\f\n\r\t"},
        {"\"\xC3\xA9\"", "\xC3\xA9"},
        {R"("")", ""},
    };
    for (const auto& [literal, text] : cases) EXPECT_EQ(relayed_message_text(literal), text) << literal;
    for (std::string_view broken : {"", "\"", "x", R"("a)", R"("a"b")", R"("\x")", R"("\u12")", R"("\")"}) {
        EXPECT_EQ(relayed_message_text(broken), std::nullopt) << broken;
    }
}

// What the relay posts for a page's lone surrogate or NUL reaches the reader
// whole, and the call is answered.
TEST(PageMessages, RelayedMessagesWithUnreadableTextAreAnswered) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("{\"id\":3,\"kind\":\"invoke\",\"command\":\"a\ud800\"}")", "not Unicode"},
        {R"("{\"args\":\"\udc00\",\"id\":3,\"kind\":\"invoke\",\"command\":\"x\"}")", "not Unicode"},
        {R"("{\"id\":3,\"kind\":\"invoke\",\"command\":\"a\u0000b\"}")", "is not a JSON object"},
    };
    for (auto [literal, reason] : cases) {
        auto text = relayed_message_text(literal);
        ASSERT_TRUE(text.has_value()) << literal;
        auto parsed = parse_page_message(*text);
        ASSERT_FALSE(parsed.has_value()) << literal;
        EXPECT_EQ(parsed.error().id, std::optional<std::int64_t>(3)) << literal;
        EXPECT_NE(parsed.error().text.find(reason), std::string::npos) << parsed.error().text;
    }
}

TEST(PageMessages, WellFormedUnicodeAndEscapedBackslashesPass) {
    auto parsed = parse_page_message(
        R"({"id": 2, "kind": "invoke", "command": "x", "args": {"emoji": "\ud83d\ude00", "path": "C:\\ud800", )"
        "\"raw\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}}");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(parsed->args["emoji"], "\xF0\x9F\x98\x80");
    EXPECT_EQ(parsed->args["path"], "C:\\ud800");
    EXPECT_EQ(parsed->args["raw"], "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

std::string nested_message(int depth, bool id_first) {
    std::string args = std::string(static_cast<std::size_t>(depth - 1), '[') + std::string(static_cast<std::size_t>(depth - 1), ']');
    if (id_first) return R"({"id": 5, "kind": "invoke", "command": "x", "args": )" + args + "}";
    return R"({"kind": "invoke", "command": "x", "args": )" + args + R"(, "id": 5})";
}

TEST(PageMessages, NestingIsLimitedBeforeAnythingIsCopied) {
    // The message object is the first level.
    auto deepest_allowed = parse_page_message(nested_message(PAGE_MESSAGE_MAX_DEPTH, true));
    ASSERT_TRUE(deepest_allowed.has_value()) << deepest_allowed.error().text;
    for (int depth : {PAGE_MESSAGE_MAX_DEPTH + 1, 100000}) {
        for (bool id_first : {true, false}) {
            auto parsed = parse_page_message(nested_message(depth, id_first));
            ASSERT_FALSE(parsed.has_value()) << depth;
            EXPECT_EQ(parsed.error().id, std::optional<std::int64_t>(5)) << depth;
            EXPECT_NE(parsed.error().text.find("nested deeper than"), std::string::npos) << parsed.error().text;
        }
    }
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
