#include <gtest/gtest.h>

#include "speech/local_stt.h"
#include "speech/local_stt_text.h"

namespace {

TEST(FinishTranscript, JoinsTrimsAndDropsBracketedResults) {
    struct Case { std::vector<std::string> segments; const char* expected; };
    const std::vector<Case> cases = {
        {{" hello", " world "}, "hello world"},
        {{" Hello.", " How are you?"}, "Hello. How are you?"},
        {{"\t\n two lines \r\n"}, "two lines"},
        {{"\u00a0no-break space\u3000"}, "no-break space"},
        {{" [BLANK_AUDIO]"}, ""},
        {{" (music)  "}, ""},
        {{" [Music", "] "}, ""},           // joined first, then judged
        {{" (laughs) and then"}, "(laughs) and then"},
        {{" [a] text [b]"}, ""},         // only the first and last byte count
        {{" [a] text (b)"}, "[a] text (b)"},
        {{" (not closed"}, "(not closed"},
        {{" [mismatched)"}, "[mismatched)"},
        {{"("}, "("},
        {{}, ""},
        // Each segment is read as UTF-8 on its own.
        {{" caf\xc3", "\xa9 ok"}, "caf\xef\xbf\xbd\xef\xbf\xbd ok"},
        {{" bad \xff byte"}, "bad \xef\xbf\xbd byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finish_transcript(c.segments), c.expected) << ::testing::PrintToString(c.segments);
    }
}

TEST(EnglishPrompt, BasePromptThenVocabulary) {
    const std::string base(BASE_PROMPT);
    ASSERT_EQ(base.size(), 80u);
    struct Case { std::optional<std::string> vocabulary; std::string expected; };
    const std::vector<Case> cases = {
        {std::nullopt, base},
        {"", base},
        {"Vocabulary: Quendrava", base + " Vocabulary: Quendrava"},
        {std::string("Vocabulary: Que\0ndrava\0", 24), base + " Vocabulary: Quendrava"},
        {std::string("\0", 1), base},
    };
    for (const auto& c : cases) EXPECT_EQ(english_prompt(c.vocabulary), c.expected);
}

TEST(WhisperErrorText, MapsResultCodes) {
    struct Case { int code; const char* text; };
    for (const Case& c : std::vector<Case>{
             {-1, "Failed to calculate the spectrogram for some reason."},
             {7, "Failed to run the encoder."},
             {8, "Failed to run the decoder."},
             {-6, "Generic whisper error. Varies depending on the function. Error code: -6"},
             {3, "Generic whisper error. Varies depending on the function. Error code: 3"},
         }) {
        EXPECT_EQ(whisper_error_text(c.code), c.text) << c.code;
    }
}

}  // namespace
