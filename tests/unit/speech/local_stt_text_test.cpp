#include <gtest/gtest.h>

#include "core/unicode_text.h"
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

TEST(EnglishPrompt, ALongVocabularyKeepsItsEndAndEachWordItsStart) {
    const std::string base(BASE_PROMPT);
    // One giant word: its first bytes.
    EXPECT_EQ(english_prompt(std::string(60000, 'a')), base + " " + std::string(PROMPT_WORD_MAX_BYTES, 'a'));
    EXPECT_EQ(english_prompt("x\t" + std::string(200, 'b') + "\nz"),
              base + " x\t" + std::string(PROMPT_WORD_MAX_BYTES, 'b') + "\nz");

    // Many terms: the end, from the white space before the first whole term.
    std::string terms = "Vocabulary: ";
    for (int i = 0; i < 400; ++i) terms += "term" + std::to_string(1000 + i) + ", ";
    terms += "Quendrava.";
    auto listed = english_prompt(terms);
    ASSERT_LE(listed.size(), PROMPT_MAX_BYTES);
    EXPECT_GT(listed.size(), PROMPT_MAX_BYTES - 12) << "at most one term is dropped at the cut";
    EXPECT_TRUE(listed.starts_with(" term")) << listed.substr(0, 20);
    EXPECT_TRUE(terms.ends_with(listed));
    EXPECT_EQ(listed.find(base), std::string::npos) << "the base prompt is at the start, which whisper drops too";

    // Characters of 2, 3 and 4 bytes: both cuts fall at every place inside one.
    for (const std::string character : {"\u00e9", "\u4e2d", "\U0001F600"}) {
        for (std::size_t letters = 0; letters < 4; ++letters) {
            SCOPED_TRACE(character + " after " + std::to_string(letters) + " letters");
            std::string word = std::string(letters, 'q');
            while (word.size() < 3 * PROMPT_WORD_MAX_BYTES) word += character;
            auto prompt = english_prompt(word);
            ASSERT_TRUE(prompt.starts_with(base + " "));
            std::string kept = prompt.substr(base.size() + 1);
            EXPECT_TRUE(is_valid_utf8(kept));
            EXPECT_LE(kept.size(), PROMPT_WORD_MAX_BYTES);
            EXPECT_GT(kept.size(), PROMPT_WORD_MAX_BYTES - character.size());
            EXPECT_TRUE(word.starts_with(kept));

            std::string words = std::string(letters, 'q');
            while (words.size() < 3 * PROMPT_MAX_BYTES) words += " " + character + character;
            auto end = english_prompt(words);
            EXPECT_TRUE(is_valid_utf8(end));
            EXPECT_LE(end.size(), PROMPT_MAX_BYTES);
            EXPECT_TRUE(end.starts_with(" " + character)) << "whole words only";
            EXPECT_TRUE(words.ends_with(end));
        }
    }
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
