#include "speech/local_stt_threads.h"

#include <sched.h>

#include <algorithm>

namespace {
constexpr int MAX_RECOGNITION_THREADS = 8;
}

int recognition_threads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return MAX_RECOGNITION_THREADS;
    return std::clamp(CPU_COUNT(&allowed), 1, MAX_RECOGNITION_THREADS);
}
