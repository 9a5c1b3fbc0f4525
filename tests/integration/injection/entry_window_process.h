#pragma once
// Runs the entry_window test program as a child: sends it commands and waits
// for the lines it reports. Stopped by its pid when the object goes.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class EntryWindowProcess {
public:
    EntryWindowProcess(const std::string& window_class, const std::string& title,
                       const std::vector<std::string>& options = {});
    ~EntryWindowProcess();
    EntryWindowProcess(const EntryWindowProcess&) = delete;
    EntryWindowProcess& operator=(const EntryWindowProcess&) = delete;

    void send(const std::string& command);

    // Waits for the next line equal to `line` (earlier lines are dropped);
    // false when it did not come in time.
    bool wait_for(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The rest of the next line that starts with `prefix` (earlier lines are
    // dropped); none when it did not come in time.
    std::optional<std::string> wait_for_line_starting(const std::string& prefix,
                                                      std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Stops the program and lets it go on, as a busy application stops reading its events.
    void suspend();
    void resume();

    // Sends "clip?" and returns the answer line.
    std::string clipboard_as_seen();

    // Drops lines reported so far.
    void forget_lines();

private:
    void read_lines();
    // The next line that `matches` (earlier lines are dropped).
    std::optional<std::string> wait_for_match(const std::function<bool(const std::string&)>& matches,
                                              std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

// Runs a program to its end (argument vector, no shell); its exit status.
int run_program(const std::vector<std::string>& argv);
