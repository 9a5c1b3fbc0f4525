#pragma once
// Sends standard error to a file for the life of the object; text() may be
// read while capturing, so a test can wait for a line a thread prints later.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

class StderrCapture {
public:
    StderrCapture() {
        char pattern[] = "/tmp/quendrava-stderr-XXXXXX";
        int fd = ::mkstemp(pattern);
        path_ = pattern;
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::remove(path_.c_str());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(path_);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Polls until `line` was printed or `limit` passed.
    bool wait_for(const std::string& line, std::chrono::milliseconds limit) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (text().find(line) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    std::string path_;
    int saved_ = -1;
};
