#pragma once
// Keeping the system awake for the program: while an activity is held the
// machine does not idle into sleep. It is meant to be held for the life of
// the process.
#include <cstdint>
#include <string>
#include <string_view>

struct ProcessActivity {
    // What holds it, for the log: "logind", "gtk", or "none" when the desktop
    // offers no way to inhibit sleep (the activity then exists but does nothing).
    std::string held_by;
};

// Begins an activity with the macOS-style option bits and a reason shown to
// the user by the system's inhibitor list. Best effort: never fails.
ProcessActivity begin_process_activity(std::uint64_t options, std::string_view reason);
