#pragma once
// The stand-in model repository (tests/support/model_repository/server.py)
// as a child process, serving the files of one folder on loopback; stopped by
// its pid.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class RepositoryProcess {
public:
    static std::unique_ptr<RepositoryProcess> start(const std::filesystem::path& folder);
    ~RepositoryProcess();
    RepositoryProcess(const RepositoryProcess&) = delete;
    RepositoryProcess& operator=(const RepositoryProcess&) = delete;

    // http://127.0.0.1:<port>/<mode>, a repository URL (see server.py for the modes).
    std::string url(const std::string& mode) const;
    // The paths asked for so far.
    std::vector<std::string> requests() const;

private:
    RepositoryProcess(pid_t pid, int port) : pid_(pid), port_(port) {}
    pid_t pid_;
    int port_;
};
