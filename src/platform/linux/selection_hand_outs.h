#pragma once
// Which applications have been handed our selection writes: the GTK main
// thread keeps the book, and a thread that must not send keys before the
// focused application has the pasted text waits on it
// (pasteboard_hand_out_mark, pasteboard_wait_taken).
#include <cstdint>
#include <gtk/gtk.h>

#include "platform/pasteboard.h"

// Main thread: our write numbered `write` (from 1) now holds `selection`, or
// no longer does.
void note_held_write(Selection selection, std::uint64_t write);
void note_write_gone(Selection selection, std::uint64_t write);

// Main thread, from GTK's get callback once `data` holds our answer to the
// request GTK is handling.
void note_hand_out(std::uint64_t write, GtkSelectionData* data);
