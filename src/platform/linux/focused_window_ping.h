#pragma once
// Whether the focused window has read the input sent to it so far. X gives
// a client its events in order, and the window manager's ping (_NET_WM_PING)
// is answered when the client reads it: once a ping sent after some keys is
// answered, the keys have been read.
#include <chrono>

enum class PingAnswer {
    answered,    // the window has read every event sent before the ping
    no_answer,   // it did not answer within the limit
    cannot_ask,  // no window has the focus, or it does not answer pings
};

// Pings the client window that holds the keyboard focus and waits up to
// `limit` for its answer.
PingAnswer ping_focused_window(std::chrono::milliseconds limit);
