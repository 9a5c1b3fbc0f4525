#pragma once
// Key pairs and signatures made by the minisign program itself, so the
// verifier is checked against the real tool's output.
#include <filesystem>
#include <string>

struct MinisignKeyPair {
    std::filesystem::path secret_key;
    std::string public_key_text;  // the public-key file's text
};

// A new key pair without a password in `folder`, files named after `name`.
MinisignKeyPair make_minisign_keys(const std::filesystem::path& folder, const std::string& name);

enum class MinisignForm { prehashed, legacy };

// The .minisig text for `file`.
std::string minisign_signature(const MinisignKeyPair& keys, const std::filesystem::path& file, MinisignForm form,
                               const std::string& trusted_comment = "timestamp:1700000000\tfile:quendrava");

// Standard base64 with padding, as release feeds carry keys and signatures.
std::string to_base64(const std::string& bytes);

// A fresh empty folder under the system's temporary folder.
std::filesystem::path make_temp_folder(const std::string& prefix);
