#include "repository_process.h"

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "core/json.h"

extern char** environ;

std::unique_ptr<RepositoryProcess> RepositoryProcess::start(const std::filesystem::path& folder) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {PYTHON3, MODEL_REPOSITORY_SERVER, "--folder", folder.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, PYTHON3, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the model repository");

    // The server prints its port once it listens.
    FILE* lines = ::fdopen(out[0], "r");
    int port = 0;
    if (std::fscanf(lines, "PORT=%d", &port) != 1) {
        std::fclose(lines);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("the model repository did not report its port");
    }
    std::fclose(lines);
    return std::unique_ptr<RepositoryProcess>(new RepositoryProcess(pid, port));
}

RepositoryProcess::~RepositoryProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string RepositoryProcess::url(const std::string& mode) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + mode;
}

std::vector<std::string> RepositoryProcess::requests() const {
    CURL* curl = curl_easy_init();
    std::string body;
    const std::string address = url("__requests");
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* b) {
        static_cast<std::string*>(b)->append(d, s * n);
        return s * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error("cannot read the repository's requests");
    return Json::parse(body).get<std::vector<std::string>>();
}
