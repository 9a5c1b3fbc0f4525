#pragma once
// How many threads whisper.cpp gets for one recognition.

// The cores this thread may run on (its affinity, inherited from the
// process), never more than 8: more threads than cores make ggml's workers
// wait for each other and a recognition takes many times as long.
int recognition_threads();
