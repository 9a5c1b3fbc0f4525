#include "speech/cloud_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
