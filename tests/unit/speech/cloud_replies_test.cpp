#include "speech/cloud_replies.h"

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

// One reply, read by each operation's rules.
struct ReplyCase {
    std::string label;
    long status;
    std::string body;
    std::expected<std::string, std::string> transcription;  // read_transcription_reply(...).text
    std::expected<std::string, std::string> raw;
    std::expected<std::string, std::string> cleanup;  // read_language_model_reply with "LLM cleanup failed"
    std::expected<std::string, std::string> transform;
};

std::unexpected<std::string> fails(std::string text) { return std::unexpected(std::move(text)); }
const std::string DECODE_FAILS = "<decoding error>";

void expect_result(const std::expected<std::string, std::string>& actual,
                   const std::expected<std::string, std::string>& expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << (actual ? *actual : actual.error());
    if (actual) {
        EXPECT_EQ(*actual, *expected);
    } else if (expected.error() == DECODE_FAILS) {
        EXPECT_TRUE(actual.error().starts_with(DECODING)) << actual.error();
    } else {
        EXPECT_EQ(actual.error(), expected.error());
    }
}

TEST(ReplyReadingTest, StatusDecidesBetweenRecordAndErrorText) {
    const std::vector<ReplyCase> cases = {
        {"200 full record", 200, R"({"text":"Hi.","processing_time_ms":3})", "Hi.", "Hi.", "Hi.", "Hi."},
        {"204 edge of success", 299, R"({"text":"ok"})", "ok", "ok", "ok", "ok"},
        {"200 text null", 200, R"({"text":null})", fails(DECODE_FAILS), "", fails(DECODE_FAILS),
         fails(DECODE_FAILS)},
        {"200 not JSON", 200, "ok", fails(DECODE_FAILS), fails(DECODE_FAILS), fails(DECODE_FAILS),
         fails(DECODE_FAILS)},
        {"400 service error", 400, R"({"error":"Instruction was empty"})", fails("Instruction was empty"),
         fails("Instruction was empty"), fails("LLM cleanup failed"), fails("Instruction was empty")},
        {"500 with a text body", 500, "Internal Server Error", fails(DECODE_FAILS), fails(DECODE_FAILS),
         fails("LLM cleanup failed"), fails(DECODE_FAILS)},
        {"500 with an empty (unread) body", 500, "", fails(DECODE_FAILS), fails(DECODE_FAILS),
         fails("LLM cleanup failed"), fails(DECODE_FAILS)},
        {"199 is not success", 199, R"({"text":"x"})", fails(DECODE_FAILS), fails(DECODE_FAILS),
         fails("LLM cleanup failed"), fails(DECODE_FAILS)},
        {"300 is not success", 300, R"({"error":"moved"})", fails("moved"), fails("moved"),
         fails("LLM cleanup failed"), fails("moved")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HttpResponse reply{c.status, c.body};
        const auto transcription = read_transcription_reply(reply);
        expect_result(transcription ? std::expected<std::string, std::string>(transcription->text)
                                    : fails(transcription.error()),
                      c.transcription);
        expect_result(read_raw_transcription_reply(reply), c.raw);
        expect_result(read_language_model_reply(reply, "LLM cleanup failed"), c.cleanup);
        expect_result(read_transform_reply(reply), c.transform);
    }
}

}  // namespace
