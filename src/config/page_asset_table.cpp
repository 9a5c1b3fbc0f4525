#include "config/page_asset_table.h"

#include "config/page_asset_hash.h"

std::optional<PageAsset> PageAssetTable::find(std::string_view path) const {
    if (slots_.empty()) return std::nullopt;
    // The slot count is a power of two.
    auto slot = page_asset_hash(path, seed_) & (slots_.size() - 1);
    auto index = slots_[slot];
    if (index < 0 || entries_[static_cast<std::size_t>(index)].path != path) return std::nullopt;
    return entries_[static_cast<std::size_t>(index)];
}
