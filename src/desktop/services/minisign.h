#pragma once
// Verification of minisign signatures: the legacy form ("Ed", Ed25519 over
// the file) and the prehashed form ("ED", Ed25519 over the file's BLAKE2b-512
// digest), each with the global signature over the trusted comment.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The text of a public-key file: an untrusted comment line and the key line.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);

// Checks `signature_text` (the text of a .minisig file) over `content`.
// Succeeds only when the key ids match, the signature over the content holds
// and the global signature over the trusted comment holds.
std::expected<void, std::string> verify_minisign(std::string_view content, std::string_view signature_text,
                                                 const MinisignPublicKey& key);

// Standard base64 (with padding, whitespace around it ignored) to bytes.
std::expected<std::string, std::string> decode_base64(std::string_view text);
