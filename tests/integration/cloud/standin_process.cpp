#include "standin_process.h"

#include <curl/curl.h>
#include <fmt/core.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace {

std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::expected<std::unique_ptr<CloudStandinProcess>, std::string> CloudStandinProcess::start(
    const std::vector<std::string>& sentences) {
    std::vector<std::string> argv = {PYTHON3, CLOUD_STANDIN_SERVER};
    for (const std::string& sentence : sentences) {
        argv.push_back("--sentence");
        argv.push_back(sentence);
    }
    int out[2];
    if (pipe(out) != 0) return std::unexpected(std::string("pipe failed"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    auto arguments = c_arguments(argv);
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::unexpected(fmt::format("could not start {}", argv[0]));
    }
    // The first line names the port once the server accepts connections.
    FILE* lines = fdopen(out[0], "r");
    char line[64] = {};
    const bool got_line = std::fgets(line, sizeof line, lines) != nullptr;
    std::fclose(lines);
    int port = 0;
    if (!got_line || std::sscanf(line, "PORT=%d", &port) != 1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::unexpected(fmt::format("cloud stand-in did not start: {}", line));
    }
    return std::unique_ptr<CloudStandinProcess>(new CloudStandinProcess(pid, port));
}

CloudStandinProcess::~CloudStandinProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string CloudStandinProcess::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

Json CloudStandinProcess::control(const std::string& method, const std::string& path_and_query, const Json* body) {
    CURL* handle = curl_easy_init();
    const std::string url = base_url() + path_and_query;
    const std::string payload = body != nullptr ? body->dump() : "";
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body != nullptr) curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    if (code != CURLE_OK || status != 200) {
        throw std::runtime_error(fmt::format("stand-in control {} {} failed: {} {}", method, path_and_query,
                                             status, reply));
    }
    return Json::parse(reply);
}

void CloudStandinProcess::script(const Json& script) { control("POST", "/__script", &script); }

Json CloudStandinProcess::requests(const std::string& path, int count) {
    std::string query = fmt::format("/__requests?count={}&timeout_ms=20000", count);
    if (!path.empty()) query += "&path=" + path;
    return control("GET", query, nullptr);
}

void CloudStandinProcess::reset() {
    const Json empty = Json::object();
    control("POST", "/__reset", &empty);
}

int run_program(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    auto arguments = c_arguments(argv);
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, arguments.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> speech_wav(const std::filesystem::path& folder, const std::string& sentence, int rate,
                                     int channels) {
    const auto spoken = folder / "spoken.wav";
    const auto converted = folder / fmt::format("speech-{}-{}.wav", rate, channels);
    if (run_program({"espeak-ng", "-w", spoken.string(), sentence}) != 0 ||
        run_program({"sox", spoken.string(), "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                     converted.string()}) != 0) {
        throw std::runtime_error("espeak-ng or sox failed");
    }
    std::ifstream in(converted, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> decode_base64(const std::string& text) {
    constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto value = ALPHABET.find(c);
        if (value == std::string_view::npos) continue;  // padding
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xff));
        }
    }
    return bytes;
}
