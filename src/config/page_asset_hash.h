#pragma once
// The hash of the page asset lookup table. The build-time generator and the
// run-time lookup must agree on it, so both include this header.
#include <cstdint>
#include <string_view>

constexpr std::uint64_t page_asset_hash(std::string_view path, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (unsigned char byte : path) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    // FNV-1a mixes the low bits poorly for short keys; fold the high half in.
    return hash ^ (hash >> 29);
}
