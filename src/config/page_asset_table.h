#pragma once
// The embedded pages: each file of the front-end build stored brotli-
// compressed, found by exact path through a slot table built at build time
// (the generator picks a seed under which every path has a slot of its own,
// so a lookup is one probe and one comparison).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct PageAsset {
    std::string_view path;  // begins with "/"
    std::span<const unsigned char> compressed;
    std::size_t uncompressed_size;
};

class PageAssetTable {
public:
    constexpr PageAssetTable() = default;
    constexpr PageAssetTable(std::span<const PageAsset> entries, std::span<const std::int16_t> slots,
                             std::uint64_t seed)
        : entries_(entries), slots_(slots), seed_(seed) {}

    std::optional<PageAsset> find(std::string_view path) const;
    std::span<const PageAsset> entries() const { return entries_; }

private:
    std::span<const PageAsset> entries_;
    std::span<const std::int16_t> slots_;  // index into entries_, -1 for an empty slot
    std::uint64_t seed_ = 0;
};

// The table the build generated from the front-end folder.
PageAssetTable embedded_page_assets();
