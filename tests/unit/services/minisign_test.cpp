#include <gtest/gtest.h>

#include <fstream>

#include "desktop/services/minisign.h"
#include "desktop/services/updater.h"
#include "support/minisign_fixture.h"

namespace {

namespace fs = std::filesystem;

class MinisignTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = make_temp_folder("minisign-test");
        ours = make_minisign_keys(folder, "ours");
        theirs = make_minisign_keys(folder, "theirs");
        artifact = folder / "artifact.bin";
        std::ofstream(artifact, std::ios::binary) << CONTENT;
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    static MinisignPublicKey key_of(const MinisignKeyPair& keys) {
        auto key = parse_minisign_public_key(keys.public_key_text);
        EXPECT_TRUE(key.has_value()) << key.error();
        return key.value_or(MinisignPublicKey{});
    }

    // The signature text with line `index` (0-3) replaced.
    static std::string with_line(const std::string& signature, int index, const std::string& line) {
        std::istringstream in(signature);
        std::string out, current;
        for (int i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
        return out;
    }

    static std::string line_of(const std::string& signature, int index) {
        std::istringstream in(signature);
        std::string current;
        for (int i = 0; i <= index; ++i) std::getline(in, current);
        return current;
    }

    static inline const std::string CONTENT = std::string("#!/bin/sh\necho updated\n") + std::string(5000, 'x');
    static inline fs::path folder, artifact;
    static inline MinisignKeyPair ours, theirs;
};

TEST_F(MinisignTest, BothFormsVerifyAndCatchAnyChangedByte) {
    for (auto form : {MinisignForm::prehashed, MinisignForm::legacy}) {
        std::string signature = minisign_signature(ours, artifact, form);
        auto verified = verify_minisign(CONTENT, signature, key_of(ours));
        EXPECT_TRUE(verified.has_value()) << verified.error();

        for (std::size_t at : {std::size_t{0}, CONTENT.size() / 2, CONTENT.size() - 1}) {
            std::string tampered = CONTENT;
            tampered[at] ^= 0x01;
            EXPECT_FALSE(verify_minisign(tampered, signature, key_of(ours)).has_value()) << at;
        }
        EXPECT_FALSE(verify_minisign(CONTENT.substr(0, CONTENT.size() - 1), signature, key_of(ours)).has_value());
        EXPECT_FALSE(verify_minisign(CONTENT + "\n", signature, key_of(ours)).has_value());
    }
}

TEST_F(MinisignTest, SignatureByAnotherKeyIsRefusedByKeyId) {
    std::string signature = minisign_signature(theirs, artifact, MinisignForm::prehashed);
    auto verified = verify_minisign(CONTENT, signature, key_of(ours));
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error(), "the signature was made with another key");
}

TEST_F(MinisignTest, ForeignKeyWithOurKeyIdStillFails) {
    // Only the key id is ours: the signature itself must still be checked.
    auto key = key_of(theirs);
    key.key_id = key_of(ours).key_id;
    std::string signature = minisign_signature(ours, artifact, MinisignForm::legacy);
    EXPECT_FALSE(verify_minisign(CONTENT, signature, key).has_value());
}

TEST_F(MinisignTest, TrustedCommentIsBoundToTheSignature) {
    std::string signature = minisign_signature(ours, artifact, MinisignForm::prehashed, "timestamp:1\tfile:a");
    // Ed25519 is deterministic: the same file signed again has the same file
    // signature, so a comment from that signing would be genuinely valid.
    // One from the signing of another file must not carry over.
    fs::path other_file = folder / "other.bin";
    std::ofstream(other_file, std::ios::binary) << "another release";
    std::string other = minisign_signature(ours, other_file, MinisignForm::prehashed, "timestamp:2\tfile:b");
    const std::string cases[] = {
        with_line(signature, 2, "trusted comment: timestamp:1\tfile:evil"),
        with_line(with_line(signature, 2, line_of(other, 2)), 3, line_of(other, 3)),
        with_line(signature, 3, line_of(other, 3)),
    };
    for (const auto& tampered : cases) EXPECT_FALSE(verify_minisign(CONTENT, tampered, key_of(ours)).has_value()) << tampered;
    // The untrusted comment is not signed and may say anything.
    EXPECT_TRUE(verify_minisign(CONTENT, with_line(signature, 0, "untrusted comment: anything"), key_of(ours)).has_value());
}

TEST_F(MinisignTest, AlgorithmTagCannotBeSwapped) {
    // A prehashed signature relabelled as legacy (and back) must not verify.
    for (auto form : {MinisignForm::prehashed, MinisignForm::legacy}) {
        std::string signature = minisign_signature(ours, artifact, form);
        auto line = decode_base64(line_of(signature, 1));
        ASSERT_TRUE(line.has_value());
        (*line)[1] = (*line)[1] == 'D' ? 'd' : 'D';
        EXPECT_FALSE(verify_minisign(CONTENT, with_line(signature, 1, to_base64(*line)), key_of(ours)).has_value());
    }
}

TEST_F(MinisignTest, MalformedSignatureTextsAreErrors) {
    std::string signature = minisign_signature(ours, artifact, MinisignForm::prehashed);
    const std::string cases[] = {
        "",
        "untrusted comment: x\n",
        with_line(signature, 1, "not base64!"),
        with_line(signature, 1, to_base64("EDshort")),
        with_line(signature, 2, "comment without the prefix"),
        with_line(signature, 3, to_base64("short")),
        signature + "an extra line\n",
    };
    for (const auto& text : cases) EXPECT_FALSE(verify_minisign(CONTENT, text, key_of(ours)).has_value()) << text;
}

TEST_F(MinisignTest, PublicKeyFileParsing) {
    EXPECT_TRUE(parse_minisign_public_key(ours.public_key_text).has_value());
    std::string key_line = ours.public_key_text.substr(ours.public_key_text.find('\n') + 1);
    const std::string cases[] = {
        "",
        key_line,                                             // no comment line
        "untrusted comment: x\nnot base64\n",
        "untrusted comment: x\n" + to_base64("Ed12345678short") + "\n",
        "untrusted comment: x\n" + to_base64("XX" + std::string(40, 'k')) + "\n",  // not Ed25519
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_minisign_public_key(text).has_value()) << text;
}

TEST(UpdaterBuildKey, BuildTimePublicKeyIsAMinisignKey) {
    auto file_text = decode_base64(default_updater_config().pubkey);
    ASSERT_TRUE(file_text.has_value());
    auto key = parse_minisign_public_key(*file_text);
    EXPECT_TRUE(key.has_value()) << key.error();
}

}  // namespace
