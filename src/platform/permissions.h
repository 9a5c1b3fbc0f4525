#pragma once
// What the desktop lets this process do with the keyboard. None of these
// shows a prompt.

// The process may post synthetic keystrokes to other applications.
bool accessibility_trusted();

// The process may listen to keyboard events of other applications.
bool input_monitoring_allowed();

// Asks for permission to listen to keyboard events where the desktop has such
// a question; answers whether the permission is held.
bool request_input_monitoring_access();
