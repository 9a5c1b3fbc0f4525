#include "desktop/services/minisign.h"

#include <cstring>
#include <mutex>
#include <sodium.h>
#include <vector>

namespace {

constexpr std::size_t KEY_LINE_BYTES = 2 + 8 + 32;
constexpr std::size_t SIGNATURE_LINE_BYTES = 2 + 8 + 64;
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return std::unexpected(std::string("libsodium failed to initialise"));
    text = trim(text);
    std::string decoded(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::unexpected(std::string("invalid base64"));
    decoded.resize(length);
    return decoded;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
    auto lines = lines_of(trim(file_text));
    if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
        return std::unexpected(std::string("the public key is not a minisign public-key file"));
    auto key_line = decode_base64(lines[1]);
    if (!key_line || key_line->size() != KEY_LINE_BYTES || key_line->compare(0, 2, "Ed") != 0)
        return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), key_line->data() + 2, 8);
    std::memcpy(key.key.data(), key_line->data() + 10, 32);
    return key;
}

std::expected<void, std::string> verify_minisign(std::string_view content, std::string_view signature_text,
                                                 const MinisignPublicKey& key) {
    if (!sodium_ready()) return std::unexpected(std::string("libsodium failed to initialise"));
    auto lines = lines_of(trim(signature_text));
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(TRUSTED_PREFIX))
        return std::unexpected(std::string("the signature is not a minisign signature file"));

    auto signature_line = decode_base64(lines[1]);
    if (!signature_line || signature_line->size() != SIGNATURE_LINE_BYTES)
        return std::unexpected(std::string("the signature line is malformed"));
    std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
    std::string_view key_id = std::string_view(*signature_line).substr(2, 8);
    std::string_view signature = std::string_view(*signature_line).substr(10, 64);
    if (algorithm != "Ed" && algorithm != "ED")
        return std::unexpected("unknown signature algorithm \"" + std::string(algorithm) + "\"");
    if (std::memcmp(key_id.data(), key.key_id.data(), 8) != 0)
        return std::unexpected(std::string("the signature was made with another key"));

    int checked = -1;
    if (algorithm == "Ed") {
        checked = crypto_sign_verify_detached(bytes(signature), bytes(content), content.size(), key.key.data());
    } else {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, bytes(content), content.size(), nullptr, 0);
        checked = crypto_sign_verify_detached(bytes(signature), digest, sizeof digest, key.key.data());
    }
    if (checked != 0) return std::unexpected(std::string("the signature does not match the file"));

    // The trusted comment is signed together with the file's signature, so
    // neither can be swapped for another.
    auto global_signature = decode_base64(lines[3]);
    if (!global_signature || global_signature->size() != 64)
        return std::unexpected(std::string("the trusted-comment signature is malformed"));
    std::string signed_comment = std::string(signature) + std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    if (crypto_sign_verify_detached(bytes(*global_signature), bytes(signed_comment), signed_comment.size(),
                                    key.key.data()) != 0)
        return std::unexpected(std::string("the trusted comment's signature does not hold"));
    return {};
}
