#include "speech/cloud_requests.h"
#include "speech/reply_limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::string_view BASE = "https://api.example.test";

struct JsonRequestCase {
    std::string label;
    std::function<HttpRequest()> build;
    std::string url;
    std::string body;
    std::optional<std::chrono::milliseconds> timeout;
    ErrorBody error_body;
};

TEST(CloudRequestsTest, TextOperationsSendCompactJsonInKeyOrder) {
    const std::string text = "caf\xc3\xa9 \"quoted\"\n";  // escaping and UTF-8 survive
    const std::vector<JsonRequestCase> cases = {
        {"cleanup", [&] { return cleanup_request(BASE, text); }, "https://api.example.test/cleanup",
         R"({"text":"café \"quoted\"\n"})", 5s, ErrorBody::skip},
        {"translate", [&] { return translate_request(BASE, text); }, "https://api.example.test/translate",
         R"({"text":"café \"quoted\"\n","target_language":"English"})", 10s, ErrorBody::skip},
        {"rewrite", [&] { return rewrite_request(BASE, text, "formal"); }, "https://api.example.test/rewrite",
         R"({"text":"café \"quoted\"\n","style":"formal"})", 10s, ErrorBody::skip},
        {"translate and rewrite", [&] { return translate_and_rewrite_request(BASE, text, "casual"); },
         "https://api.example.test/translate",
         R"({"text":"café \"quoted\"\n","target_language":"English","rewrite_style":"casual"})", 12s,
         ErrorBody::skip},
        {"transform", [&] { return transform_request(BASE, text, "make it shout"); },
         "https://api.example.test/transform", R"({"text":"café \"quoted\"\n","instruction":"make it shout"})",
         std::nullopt, ErrorBody::read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HttpRequest request = c.build();
        EXPECT_EQ(request.url, c.url);
        ASSERT_TRUE(std::holds_alternative<JsonBody>(request.body));
        EXPECT_EQ(std::get<JsonBody>(request.body).text, c.body);
        EXPECT_EQ(request.timeout, c.timeout);
        EXPECT_EQ(request.error_body, c.error_body);
        EXPECT_TRUE(request.headers.empty());
    }
}

TEST(CloudRequestsTest, InvalidUtf8InTextIsReplacedNotThrown) {
    const HttpRequest request = cleanup_request(BASE, "a\xe2\x82");  // a cut three-byte character
    EXPECT_EQ(std::get<JsonBody>(request.body).text, "{\"text\":\"a\xef\xbf\xbd\"}");
}

TEST(CloudRequestsTest, UploadsCarryTheWavAsOneAudioPart) {
    const std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 1, 2, 255};
    const std::vector<std::pair<HttpRequest, std::string>> cases = {
        {transcribe_cloud_request(BASE, wav), "https://api.example.test/transcribe"},
        {transcribe_raw_request(BASE, wav), "https://api.example.test/transcribe/raw"},
    };
    for (const auto& [request, url] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(request.url, url);
        EXPECT_EQ(request.timeout, 30s);
        EXPECT_EQ(request.error_body, ErrorBody::read);
        ASSERT_TRUE(std::holds_alternative<MultipartBody>(request.body));
        const auto& parts = std::get<MultipartBody>(request.body).parts;
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].name, "audio");
        EXPECT_EQ(parts[0].file_name, "audio.wav");
        EXPECT_EQ(parts[0].content_type, "audio/wav");
        EXPECT_EQ(parts[0].bytes, wav);
    }
}

TEST(CloudRequestsTest, WavMimeReplacesOnlyTheContentType) {
    const MultipartPart part = with_wav_mime({"audio", "audio.wav", "application/octet-stream", {1, 2}});
    EXPECT_EQ(part.content_type, "audio/wav");
    EXPECT_EQ(part.name, "audio");
    EXPECT_EQ(part.bytes, (std::vector<std::uint8_t>{1, 2}));
}

TEST(AuthorizationTest, BearerHeaderOnlyWhenATokenIsStored) {
    const auto without = with_authorization(cleanup_request(BASE, "x"), std::nullopt);
    ASSERT_TRUE(without.has_value());
    EXPECT_TRUE(without->headers.empty());

    for (const std::string_view token : {"eyJhbGciOi.J9.sig", "with space\tand tab", "\xc3\xa9-obs-text"}) {
        SCOPED_TRACE(token);
        const auto with = with_authorization(cleanup_request(BASE, "x"), std::string(token));
        ASSERT_TRUE(with.has_value()) << with.error();
        ASSERT_EQ(with->headers.size(), 1u);
        EXPECT_EQ(with->headers[0].first, "Authorization");
        EXPECT_EQ(with->headers[0].second, "Bearer " + std::string(token));
    }
}

TEST(AuthorizationTest, TokenThatCannotBeAHeaderValueIsAnError) {
    for (const std::string& token : {std::string("abc\r\nX-Injected: 1"), std::string("abc\ndef"),
                                    std::string("abc\0def", 7), std::string("del\x7f")}) {
        SCOPED_TRACE(token);
        const auto request = with_authorization(transform_request(BASE, "x", "y"), token);
        ASSERT_FALSE(request.has_value());
        EXPECT_NE(request.error().find("https://api.example.test/transform"), std::string::npos) << request.error();
    }
}

}  // namespace

namespace {

// How much a reply may hold grows with what was said or sent, and never
// falls under 100,000 characters.
TEST(ReplyLimitsTest, BoundsFollowTheSpeechAndTheTextSent) {
    const std::vector<std::pair<double, std::size_t>> speech = {
        {0.0, 100'000}, {3.5, 100'000}, {500.0, 100'000}, {1800.0, 360'000}};
    for (const auto& [seconds, limit] : speech) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(transcription_text_limit(seconds), limit);
    }
    EXPECT_EQ(transformed_text_limit("short"), 100'000u);
    EXPECT_EQ(transformed_text_limit(std::string(50'000, 'x')), 400'000u);

    // Counted in characters: bytes of a character's continuation do not count.
    const std::vector<std::tuple<std::string, std::size_t, bool>> texts = {
        {"abc", 3, false}, {"abcd", 3, true}, {"ééé", 3, false}, {"éééé", 3, true}, {"", 0, false}};
    for (const auto& [text, limit, exceeds] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(exceeds_characters(text, limit), exceeds);
    }
}

// A WAV of `seconds` at 16 kHz mono 16-bit.
std::vector<std::uint8_t> wav_of(double seconds) {
    return std::vector<std::uint8_t>(44 + static_cast<std::size_t>(seconds * 32000), 0);
}

TEST(ReplyLimitsTest, EachRequestBoundsItsReplyBody) {
    EXPECT_DOUBLE_EQ(wav_seconds(wav_of(3.5)), 3.5);
    EXPECT_DOUBLE_EQ(wav_seconds({}), 0.0);
    const std::vector<std::tuple<std::string, HttpRequest, std::size_t>> cases = {
        {"a short dictation", transcribe_cloud_request(BASE, wav_of(3.5)), reply_body_limit(100'000)},
        {"a half-hour one", transcribe_raw_request(BASE, wav_of(1800)), reply_body_limit(360'000)},
        {"cleanup of a short text", cleanup_request(BASE, "hi"), reply_body_limit(100'000)},
        {"transform of a long selection", transform_request(BASE, std::string(50'000, 'x'), "shorter"),
         reply_body_limit(400'000)},
    };
    for (const auto& [label, request, bound] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(request.max_body_bytes, bound);
    }
    // Room for the text and its raw twin, each written in JSON's longest escapes.
    EXPECT_GE(reply_body_limit(100'000), 2 * 12 * 100'000u);
}

}  // namespace
