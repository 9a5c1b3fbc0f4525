#include "core/heap_return.h"

#include <malloc.h>

namespace {
// glibc's own starting values; setting them explicitly stops them growing.
constexpr int MMAP_THRESHOLD_BYTES = 128 * 1024;
constexpr int TRIM_THRESHOLD_BYTES = 128 * 1024;
}  // namespace

void keep_heap_returnable() {
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_BYTES);
}

void return_freed_heap() { malloc_trim(0); }
