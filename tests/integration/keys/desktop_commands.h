#pragma once
// Commands run against the test desktop (xdotool, xmodmap, xset), and the
// other program that holds a grab, started and stopped by its pid.
#include <sys/types.h>

#include <string>
#include <vector>

// Runs the command to its end; true when it exits with status 0.
bool run_command(const std::vector<std::string>& argv);

// Presses or releases the key whose keysym is `keysym_name` through XTest,
// as a keyboard would: xdotool also presses the left-hand modifier for a
// right-hand one (Control_R comes with Control_L).
bool send_key(const std::string& keysym_name, bool press);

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
