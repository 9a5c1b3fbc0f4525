#include "speech/cloud_replies.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view DECODING = "error decoding response body";

struct TranscriptionCase {
    std::string label;
    std::string body;
    bool decodes;
    std::string text = "";
    std::optional<std::string> raw_text = std::nullopt;
    std::optional<std::uint64_t> processing_time_ms = std::nullopt;
    std::vector<std::string> commands = {};
};

TEST(TranscriptionResponseTest, DecodesOnlyWellFormedRecords) {
    const std::vector<TranscriptionCase> cases = {
        {"text only, commands absent", R"({"text":"hi"})", true, "hi"},
        {"every field", R"({"text":"Hi.","raw_text":"hi","processing_time_ms":42,"commands":["press_enter","dance"]})",
         true, "Hi.", "hi", 42, {"press_enter", "dance"}},
        {"nulls where allowed", R"({"text":"a","raw_text":null,"processing_time_ms":null})", true, "a"},
        {"unlisted keys ignored, even twice", R"({"x":1,"text":"a","x":{"y":[1,2]}})", true, "a"},
        {"empty text is a text", R"({"text":""})", true, ""},
        {"largest u64", R"({"text":"a","processing_time_ms":18446744073709551615})", true, "a", std::nullopt,
         18446744073709551615ull},
        {"missing text", R"({"raw_text":"hi"})", false},
        {"text null", R"({"text":null})", false},
        {"text a number", R"({"text":5})", false},
        {"commands null", R"({"text":"a","commands":null})", false},
        {"commands not a list", R"({"text":"a","commands":"press_tab"})", false},
        {"command not a text", R"({"text":"a","commands":["press_tab",1]})", false},
        {"raw_text a number", R"({"text":"a","raw_text":1})", false},
        {"duplicate text", R"({"text":"a","text":"b"})", false},
        {"duplicate commands", R"({"text":"a","commands":[],"commands":[]})", false},
        {"negative time", R"({"text":"a","processing_time_ms":-1})", false},
        {"fractional time", R"({"text":"a","processing_time_ms":1.5})", false},
        {"whole number written with a fraction", R"({"text":"a","processing_time_ms":1.0})", false},
        {"exponent time", R"({"text":"a","processing_time_ms":1e3})", false},
        {"time beyond u64", R"({"text":"a","processing_time_ms":18446744073709551616})", false},
        {"time as text", R"({"text":"a","processing_time_ms":"5"})", false},
        {"not an object", R"(["text"])", false},
        {"not JSON", "<html>oops</html>", false},
        {"empty body", "", false},
        {"trailing garbage", R"({"text":"a"} x)", false},
        {"ill-formed UTF-8", "{\"text\":\"\xff\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = parse_transcription_response(c.body);
        ASSERT_EQ(decoded.has_value(), c.decodes) << (decoded ? decoded->text : decoded.error());
        if (!c.decodes) {
            EXPECT_TRUE(decoded.error().starts_with(DECODING)) << decoded.error();
            continue;
        }
        EXPECT_EQ(decoded->text, c.text);
        EXPECT_EQ(decoded->raw_text, c.raw_text);
        EXPECT_EQ(decoded->processing_time_ms, c.processing_time_ms);
        EXPECT_EQ(decoded->commands, c.commands);
    }
}

TEST(TranscriptionResponseTest, DecodingErrorNamesTheFault) {
    EXPECT_NE(parse_transcription_response(R"({"text":"a","text":"b"})").error().find("duplicate field `text`"),
              std::string::npos);
    EXPECT_NE(parse_transcription_response(R"({"raw_text":"a"})").error().find("missing field `text`"),
              std::string::npos);
}

struct TransformCase {
    std::string label;
    std::string body;
    bool decodes;
    std::string text = "";
    std::optional<std::uint64_t> processing_time_ms = std::nullopt;
};

TEST(TransformResponseTest, DecodesOnlyWellFormedRecords) {
    const std::vector<TransformCase> cases = {
        {"text and time", R"({"text":"Hello.","processing_time_ms":7})", true, "Hello.", 7},
        {"time null", R"({"text":"x","processing_time_ms":null})", true, "x"},
        {"extra keys", R"({"model":"m","text":"x","commands":null})", true, "x"},
        {"zero time", R"({"text":"x","processing_time_ms":0})", true, "x", 0},
        {"missing text", R"({"processing_time_ms":7})", false},
        {"text a list", R"({"text":["x"]})", false},
        {"duplicate time", R"({"text":"x","processing_time_ms":1,"processing_time_ms":2})", false},
        {"negative time", R"({"text":"x","processing_time_ms":-7})", false},
        {"fractional time", R"({"text":"x","processing_time_ms":0.5})", false},
        {"exponent time", R"({"text":"x","processing_time_ms":7E0})", false},
        {"a bare string", R"("x")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = parse_transform_response(c.body);
        ASSERT_EQ(decoded.has_value(), c.decodes) << (decoded ? decoded->text : decoded.error());
        if (!c.decodes) {
            EXPECT_TRUE(decoded.error().starts_with(DECODING)) << decoded.error();
            continue;
        }
        EXPECT_EQ(decoded->text, c.text);
        EXPECT_EQ(decoded->processing_time_ms, c.processing_time_ms);
    }
}

TEST(TranscriptionErrorTest, NeedsExactlyOneErrorText) {
    EXPECT_EQ(parse_transcription_error(R"({"error":"Quota exceeded","code":429})").value().error, "Quota exceeded");
    for (const std::string_view bad : {R"({"message":"x"})", R"({"error":null})", R"({"error":{"msg":"x"}})",
                                  R"({"error":"a","error":"b"})", "Internal Server Error", ""}) {
        SCOPED_TRACE(bad);
        const auto decoded = parse_transcription_error(bad);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_TRUE(decoded.error().starts_with(DECODING));
    }
}

TEST(RawTranscriptionTextTest, AnyJsonWithoutATextStringGivesEmpty) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"text":"hello"})", "hello"},
        {R"({"text":null})", ""},
        {R"({})", ""},
        {R"({"text":12})", ""},
        {R"({"text":["hello"]})", ""},
        {R"(["hello"])", ""},
        {R"("hello")", ""},
        {R"(null)", ""},
    };
    for (const auto& [body, text] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(parse_raw_transcription_text(body).value(), text);
    }
    for (const std::string_view bad : {"", "hello", R"({"text":"a")"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_raw_transcription_text(bad).has_value());
    }
}

// One reply, read by each operation's rules: a text, or the error's kind
// and its exact line.
using Read = std::expected<std::string, CloudError>;

struct ReplyCase {
    std::string label;
    long status;
    std::string body;
    Read transcription;  // read_transcription_reply(...).text
    Read raw;
    Read cleanup;  // read_language_model_reply with "LLM cleanup failed"
    Read transform;
};

std::unexpected<CloudError> fails(CloudFailure kind, std::string text) {
    return std::unexpected(CloudError{kind, std::move(text)});
}

// The decoding error's own wording is the JSON library's; what is fixed is
// that it is one and that the status follows it.
std::unexpected<CloudError> undecodable(long status) {
    return fails(CloudFailure::unreadable, fmt::format("{}<...> (HTTP {})", DECODING, status));
}

const char* kind_name(CloudFailure kind) {
    switch (kind) {
        case CloudFailure::unreachable: return "unreachable";
        case CloudFailure::sign_in: return "sign_in";
        case CloudFailure::service: return "service";
        case CloudFailure::unreadable: return "unreadable";
        case CloudFailure::too_large: return "too_large";
    }
    return "?";
}

void expect_read(const Read& actual, const Read& expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << (actual ? *actual : actual.error().text);
    if (actual) {
        EXPECT_EQ(*actual, *expected);
        return;
    }
    EXPECT_STREQ(kind_name(actual.error().kind), kind_name(expected.error().kind)) << actual.error().text;
    const std::string& wanted = expected.error().text;
    if (const auto cut = wanted.find("<...>"); cut != std::string::npos) {
        EXPECT_TRUE(actual.error().text.starts_with(wanted.substr(0, cut))) << actual.error().text;
        EXPECT_TRUE(actual.error().text.ends_with(wanted.substr(cut + 5))) << actual.error().text;
    } else {
        EXPECT_EQ(actual.error().text, wanted);
    }
}

constexpr std::size_t LIMIT = 10;

TEST(ReplyReadingTest, EveryErrorNamesTheStatusAndWhatTheServiceSaid) {
    const std::string long_page = "<html>\n  <head><title>502 Bad Gateway</title></head>\n" + std::string(300, 'x') +
                                  "</html>";
    const std::string said_start = "<html> <head><title>502 Bad Gateway</title></head> ";
    const std::string long_page_said = "HTTP 502: " + said_start + std::string(160 - said_start.size(), 'x') + "…";
    const auto failed = [](CloudFailure kind, long status) {
        return fails(kind, fmt::format("LLM cleanup failed (HTTP {})", status));
    };
    const std::vector<ReplyCase> cases = {
        {"200 full record", 200, R"({"text":"Hi.","processing_time_ms":3})", "Hi.", "Hi.", "Hi.", "Hi."},
        {"299 edge of success", 299, R"({"text":"ok"})", "ok", "ok", "ok", "ok"},
        {"200 text null", 200, R"({"text":null})", undecodable(200), "", undecodable(200), undecodable(200)},
        {"200 not JSON", 200, "ok", undecodable(200), undecodable(200), undecodable(200), undecodable(200)},
        {"400 error record: the service's own message", 400, R"({"error":"Instruction was empty"})",
         fails(CloudFailure::service, "Instruction was empty (HTTP 400)"),
         fails(CloudFailure::service, "Instruction was empty (HTTP 400)"), failed(CloudFailure::service, 400),
         fails(CloudFailure::service, "Instruction was empty (HTTP 400)")},
        {"401 error record: the sign-in refused", 401, R"({"error":"Invalid token"})",
         fails(CloudFailure::sign_in, "Invalid token (HTTP 401)"),
         fails(CloudFailure::sign_in, "Invalid token (HTTP 401)"), failed(CloudFailure::sign_in, 401),
         fails(CloudFailure::sign_in, "Invalid token (HTTP 401)")},
        {"403 with a plain body", 403, "Forbidden", fails(CloudFailure::sign_in, "HTTP 403: Forbidden"),
         fails(CloudFailure::sign_in, "HTTP 403: Forbidden"), failed(CloudFailure::sign_in, 403),
         fails(CloudFailure::sign_in, "HTTP 403: Forbidden")},
        {"500 with a plain body", 500, "Internal Server Error",
         fails(CloudFailure::service, "HTTP 500: Internal Server Error"),
         fails(CloudFailure::service, "HTTP 500: Internal Server Error"), failed(CloudFailure::service, 500),
         fails(CloudFailure::service, "HTTP 500: Internal Server Error")},
        {"429 with a record of another shape", 429, R"({"message":"slow down"})",
         fails(CloudFailure::service, R"(HTTP 429: {"message":"slow down"})"),
         fails(CloudFailure::service, R"(HTTP 429: {"message":"slow down"})"), failed(CloudFailure::service, 429),
         fails(CloudFailure::service, R"(HTTP 429: {"message":"slow down"})")},
        {"502 with a long page on many lines: one line, shortened", 502, long_page,
         fails(CloudFailure::service, long_page_said), fails(CloudFailure::service, long_page_said),
         failed(CloudFailure::service, 502), fails(CloudFailure::service, long_page_said)},
        {"503 with control bytes and a cut character", 503, "down\r\n\x01\tfor \xc3",
         fails(CloudFailure::service, "HTTP 503: down for \xef\xbf\xbd"),
         fails(CloudFailure::service, "HTTP 503: down for \xef\xbf\xbd"), failed(CloudFailure::service, 503),
         fails(CloudFailure::service, "HTTP 503: down for \xef\xbf\xbd")},
        {"500 with an empty (unread) body", 500, "", fails(CloudFailure::service, "HTTP 500 with an empty body"),
         fails(CloudFailure::service, "HTTP 500 with an empty body"), failed(CloudFailure::service, 500),
         fails(CloudFailure::service, "HTTP 500 with an empty body")},
        {"199 is not success", 199, R"({"text":"x"})", fails(CloudFailure::service, R"(HTTP 199: {"text":"x"})"),
         fails(CloudFailure::service, R"(HTTP 199: {"text":"x"})"), failed(CloudFailure::service, 199),
         fails(CloudFailure::service, R"(HTTP 199: {"text":"x"})")},
        {"text at the limit, in characters not bytes", 200, R"({"text":"ééééééééé."})", "ééééééééé.",
         "ééééééééé.", "ééééééééé.", "ééééééééé."},
        {"text one character past the limit", 200, R"({"text":"0123456789a"})",
         fails(CloudFailure::too_large, "reply too large: its text is over 10 characters (HTTP 200)"),
         fails(CloudFailure::too_large, "reply too large: its text is over 10 characters (HTTP 200)"),
         fails(CloudFailure::too_large, "reply too large: its text is over 10 characters (HTTP 200)"),
         fails(CloudFailure::too_large, "reply too large: its text is over 10 characters (HTTP 200)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HttpResponse reply{c.status, c.body};
        const auto transcription = read_transcription_reply(reply, LIMIT);
        expect_read(transcription ? Read(transcription->text) : std::unexpected(transcription.error()),
                    c.transcription);
        expect_read(read_raw_transcription_reply(reply, LIMIT), c.raw);
        expect_read(read_language_model_reply(reply, "LLM cleanup failed", LIMIT), c.cleanup);
        expect_read(read_transform_reply(reply, LIMIT), c.transform);
    }
}

}  // namespace
