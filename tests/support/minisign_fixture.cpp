#include "support/minisign_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

#include "shell/conflicts_programs.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void run_or_throw(const std::vector<std::string>& argv) {
    auto status = run_program_and_wait(argv);
    if (!status || *status != 0) throw std::runtime_error("failed: " + argv[0] + " " + argv[1]);
}

}  // namespace

MinisignKeyPair make_minisign_keys(const fs::path& folder, const std::string& name) {
    fs::path public_key = folder / (name + ".pub");
    fs::path secret_key = folder / (name + ".key");
    run_or_throw({"minisign", "-G", "-W", "-f", "-p", public_key.string(), "-s", secret_key.string()});
    return {secret_key, read_text(public_key)};
}

std::string minisign_signature(const MinisignKeyPair& keys, const fs::path& file, MinisignForm form,
                               const std::string& trusted_comment) {
    fs::path signature = file.string() + ".minisig";
    std::vector<std::string> argv{"minisign", "-S", "-s", keys.secret_key.string(), "-m", file.string(),
                                  "-x", signature.string(), "-t", trusted_comment};
    if (form == MinisignForm::legacy) argv.push_back("-l");
    run_or_throw(argv);
    return read_text(signature);
}

std::string to_base64(const std::string& bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], ALPHABET[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned n = (unsigned char)bytes[i] << 16;
        out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], '='};
    }
    return out;
}

fs::path make_temp_folder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}
