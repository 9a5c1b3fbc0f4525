#pragma once
// Giving freed heap memory back to the system. By default glibc raises its
// thresholds after the first large block is freed: blocks of up to 32 MB then
// come from the arena of the thread that asks, and up to 64 MB free at an
// arena's top stay mapped. A recognition's buffers or a long capture's
// samples, freed on a pool thread, would stay resident until that thread
// needed them again.

// Fixes both thresholds at glibc's starting values: every block of 128 KiB or
// more gets a mapping of its own that goes back the moment it is freed, and
// an arena top beyond 128 KiB is trimmed when it forms. Call it before the big
// buffers come (the model load, a capture's start); calling it again changes
// nothing.
void keep_heap_returnable();

// Hands the whole free pages between live blocks, in every arena, back to the
// system. Call it once a dictation's big buffers are gone; it takes a fraction
// of a millisecond.
void return_freed_heap();
