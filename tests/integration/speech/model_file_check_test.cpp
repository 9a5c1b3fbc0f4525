// Damaged model files are refused before whisper.cpp sees them (each of
// these aborts, crashes or exhausts memory inside whisper.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>

#include "speech/model_file_check.h"
#include "speech_fixture.h"

namespace {
using Bytes = std::string;

Bytes read_bytes(const std::filesystem::path& path) {
    Bytes bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void put_u32(Bytes& b, std::size_t offset, std::uint32_t value) { std::memcpy(&b[offset], &value, 4); }

// Layout of the file: magic, 11 header ints, mel filter counts and data, vocabulary.
constexpr std::size_t HEADER_INT = 4;
constexpr std::size_t MEL_COUNT = 48;
constexpr std::size_t MEL_DATA = 56;
constexpr std::size_t VOCAB_COUNT = MEL_DATA + 80 * 201 * 4;
constexpr std::size_t FIRST_TOKEN = VOCAB_COUNT + 4;  // length, then the bytes; tokens 0..255 are single bytes

// The header of the tensor named `name`: n_dims, name length, type, ne[].
std::size_t tensor_header(const Bytes& b, const std::string& name, int n_dims) {
    const auto at = b.find(name);
    return at - 4 * static_cast<std::size_t>(n_dims) - 12;
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* fault;  // part of the reported fault
};

class ModelFileCheck : public SpeechTest {
protected:
    Bytes sound = read_bytes(synthetic_model("hello.bin"));
};

TEST_F(ModelFileCheck, AcceptsASoundModel) {
    auto checked = check_model_file(synthetic_model("hello.bin"));
    EXPECT_TRUE(checked.has_value()) << checked.error();
}

TEST_F(ModelFileCheck, RefusesDamagedFilesWithoutReachingWhisper) {
    const std::vector<Damage> damages = {
        {"empty", [](Bytes& b) { b.clear(); }, "too short"},
        {"truncated header", [](Bytes& b) { b.resize(30); }, "inside the model header"},
        {"truncated mel filters", [](Bytes& b) { b.resize(1000); }, "inside the mel filters"},
        {"truncated vocabulary", [](Bytes& b) { b.resize(FIRST_TOKEN + 300); }, "inside token"},
        {"truncated tensor data", [](Bytes& b) { b.resize(b.size() - 100); }, "bytes, "},
        {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, "left"},
        {"wrong magic", [](Bytes& b) { b.replace(0, 4, "GGUF"); }, "bad magic"},
        {"unmapped ftype", [](Bytes& b) { put_u32(b, HEADER_INT + 40, 4); }, "unknown weight type 4"},
        {"unknown ftype", [](Bytes& b) { put_u32(b, HEADER_INT + 40, 1099); }, "unknown weight type 1099"},
        {"huge vocabulary size", [](Bytes& b) { put_u32(b, HEADER_INT, 1'000'000'000); }, "vocabulary size"},
        {"huge audio layer count", [](Bytes& b) { put_u32(b, HEADER_INT + 16, 0x7fffffff); }, "audio layers"},
        // whisper.cpp sizes its buffers by the contexts without a check.
        {"audio context 65536", [](Bytes& b) { put_u32(b, HEADER_INT + 4, 65536); }, "audio context 65536, not 1500"},
        {"audio context 1499", [](Bytes& b) { put_u32(b, HEADER_INT + 4, 1499); }, "audio context 1499, not 1500"},
        {"text context 1", [](Bytes& b) { put_u32(b, HEADER_INT + 20, 1); }, "text context 1, not 448"},
        {"text context 65536", [](Bytes& b) { put_u32(b, HEADER_INT + 20, 65536); }, "text context 65536, not 448"},
        {"64 mel bands", [](Bytes& b) { put_u32(b, HEADER_INT + 36, 64); }, "64 mel bands, not 80 or 128"},
        {"huge mel count", [](Bytes& b) { put_u32(b, MEL_COUNT, 0x7fffffff); }, "mel filters of"},
        {"huge token count", [](Bytes& b) { put_u32(b, VOCAB_COUNT, 0x7fffffff); }, "vocabulary of"},
        {"corrupt token length", [](Bytes& b) { put_u32(b, FIRST_TOKEN, 0xfffffff0u); }, "token 0 claims"},
        {"no single-space token", [](Bytes& b) { b[FIRST_TOKEN + 32 * 5 + 4] = 'x'; }, "single-space"},
        {"corrupt tensor dimension",
         [](Bytes& b) { put_u32(b, tensor_header(b, "decoder.positional_embedding", 2) + 16, 0x40000000); }, "shape"},
        {"corrupt tensor name length",
         [](Bytes& b) { put_u32(b, tensor_header(b, "decoder.ln.weight", 1) + 4, 0x7ffffff0); }, "name of"},
        {"too many dimensions",
         [](Bytes& b) { put_u32(b, tensor_header(b, "decoder.ln.weight", 1), 9); }, "9 dimensions"},
        {"wrong tensor type",
         [](Bytes& b) { put_u32(b, tensor_header(b, "decoder.ln.weight", 1) + 8, 1); }, "is stored as f16"},
        {"unknown tensor type",
         [](Bytes& b) { put_u32(b, tensor_header(b, "decoder.ln.weight", 1) + 8, 4); }, "unknown type 4"},
        {"renamed tensor",
         [](Bytes& b) { b[b.find("decoder.ln.weight")] = 'x'; }, "unexpected or repeated tensor 'xecoder.ln.weight'"},
    };

    install_model("hello.bin", "ggml-base.en.bin");
    ASSERT_TRUE(load_model().has_value());
    const auto loaded = LOCAL_STT.copy();
    const auto damaged = models_dir() / "ggml-small.bin";  // preferred over the sound one

    for (const auto& damage : damages) {
        Bytes bytes = sound;
        damage.apply(bytes);
        write_bytes(damaged, bytes);

        auto checked = check_model_file(damaged);
        ASSERT_FALSE(checked.has_value()) << damage.what;
        EXPECT_THAT(checked.error(), ::testing::HasSubstr(damage.fault)) << damage.what;

        ::testing::internal::CaptureStderr();
        auto result = load_model();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result.has_value()) << damage.what;
        EXPECT_EQ(result.error(), "Failed to create a new whisper context.") << damage.what;
        EXPECT_THAT(log, ::testing::HasSubstr("[LocalSTT] Model file rejected: " + checked.error() + "\n"))
            << damage.what;
        EXPECT_EQ(LOCAL_STT.copy(), loaded) << damage.what << ": a failed load changed the slot";
    }
}

// Models whose every tensor fits their header: only the header's values give
// away that whisper.cpp cannot run them (a text context below the prompt's
// length overflows its batch buffer; one of 65536 overflows a size).
TEST_F(ModelFileCheck, RefusesConsistentModelsWithContextsNoRealModelHas) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"text-ctx-4.bin", "text context 4, not 448"},
        {"audio-ctx-3000.bin", "audio context 3000, not 1500"},
    };
    for (const auto& [model, fault] : cases) {
        auto checked = check_model_file(synthetic_model(model));
        ASSERT_FALSE(checked.has_value()) << model;
        EXPECT_EQ(checked.error(), fault);
    }
}

// Well-formed files that whisper.cpp would load: an all-f32 model stops in an
// assertion at its first recognition (its convolutions take f16 kernels only),
// and a tensor labelled with another type of the same size is read as the
// type whisper.cpp gives it.
TEST_F(ModelFileCheck, RefusesTypesWhisperCannotRun) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"all-f32.bin", "all-f32 weights: whisper.cpp's convolutions need f16 kernels"},
        {"bf16-labels.bin", "tensor 'encoder.conv1.weight' is stored as bf16 where whisper.cpp reads f16"},
        {"i32-labels.bin", "tensor 'encoder.positional_embedding' is stored as i32 where whisper.cpp reads f32"},
    };
    for (const auto& [model, fault] : cases) {
        auto checked = check_model_file(synthetic_model(model));
        ASSERT_FALSE(checked.has_value()) << model;
        EXPECT_EQ(checked.error(), fault);
    }
}

// 128 mel bands are real (the large-v3 models): such a file passes and
// whisper.cpp runs it.
TEST_F(ModelFileCheck, AcceptsAndRunsAModelWith128MelBands) {
    auto checked = check_model_file(synthetic_model("mels-128.bin"));
    EXPECT_TRUE(checked.has_value()) << checked.error();
    install_model("mels-128.bin", "ggml-small.bin");
    ASSERT_TRUE(load_model().has_value());
    auto text = transcribe_local(std::vector<float>(16000, 0.0f), false);
    ASSERT_TRUE(text.has_value()) << text.error().text;
    EXPECT_EQ(*text, "hello world");
}

// A file that ends cleanly after a whole tensor has every length right; it is
// the count of tensors that gives it away.
TEST_F(ModelFileCheck, RefusesAFileWithATensorMissing) {
    Bytes bytes = sound;
    const std::string last = "decoder.blocks.0.mlp.2.bias";
    bytes.resize(tensor_header(bytes, last, 1));
    const auto path = models_dir() / "short.bin";
    write_bytes(path, bytes);
    auto checked = check_model_file(path);
    ASSERT_FALSE(checked.has_value());
    EXPECT_THAT(checked.error(), ::testing::HasSubstr("1 of"));
    EXPECT_THAT(checked.error(), ::testing::HasSubstr("missing, the first '" + last + "'"));
}

}  // namespace
