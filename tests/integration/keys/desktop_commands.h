#pragma once
// Commands run against the test desktop (xdotool, the user's keyboard,
// xmodmap, xset), and the other program that holds a grab, started and
// stopped by its pid.
#include <sys/types.h>

#include <string>
#include <vector>

// Runs the command to its end; true when it exits with status 0.
bool run_command(const std::vector<std::string>& argv);

// Keys of the user's own keyboard device (tests/harness/user_keyboard.py:
// "keydown ctrl+alt", "keyup ...", "key ..."), not of XTest's, which the event
// tap leaves out.
bool user_keys(const std::vector<std::string>& args);

// Keys sent through XTest's device, as xdotool and our own chords send them.
bool xdotool(const std::vector<std::string>& args);

class GrabHolder {
public:
    // Returns once the program holds its grab.
    GrabHolder();
    ~GrabHolder();
    GrabHolder(const GrabHolder&) = delete;
    GrabHolder& operator=(const GrabHolder&) = delete;

    bool holding() const { return holding_; }
    void stop();

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};
