#pragma once
// What the desktop shell reports about windows and its event loop.

enum class WindowEventKind { close_requested };

struct WindowEvent {
    WindowEventKind kind;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

enum class RunEvent {
    reopen,               // the running program was opened again with no window asked for
    main_events_cleared,  // the loop has handled every pending event of this pass
    exit_requested,
};
