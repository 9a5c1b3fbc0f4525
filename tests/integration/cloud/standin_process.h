#pragma once
// The cloud stand-in (tests/support/cloud_standin/server.py) as a child
// process of a test: started with its sentences, scripted and inspected
// through its control paths, stopped by its pid.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"

class CloudStandinProcess {
public:
    static std::expected<std::unique_ptr<CloudStandinProcess>, std::string> start(
        const std::vector<std::string>& sentences);
    ~CloudStandinProcess();
    CloudStandinProcess(const CloudStandinProcess&) = delete;
    CloudStandinProcess& operator=(const CloudStandinProcess&) = delete;

    std::string base_url() const;
    // One scripted reply set; see the keys of POST /__script.
    void script(const Json& script);
    // The recorded requests to `path` ("" for all), once at least `count` have arrived.
    Json requests(const std::string& path = "", int count = 0);
    void reset();

private:
    CloudStandinProcess(pid_t pid, int port) : pid_(pid), port_(port) {}
    Json control(const std::string& method, const std::string& path_and_query, const Json* body);

    pid_t pid_;
    int port_;
};

// Runs a program with an argument vector and waits: its exit status.
int run_program(const std::vector<std::string>& argv);

// espeak-ng speech of `sentence`, converted by sox to 16-bit PCM at `rate`
// with `channels`; the WAV's bytes.
std::vector<std::uint8_t> speech_wav(const std::filesystem::path& folder, const std::string& sentence,
                                     int rate = 16000, int channels = 1);

std::vector<std::uint8_t> decode_base64(const std::string& text);
