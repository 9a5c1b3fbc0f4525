#pragma once
// Answers a web view's request for a page path out of the asset table.
#include <expected>
#include <string>
#include <string_view>

#include "config/page_asset_table.h"

struct ServedPage {
    std::string path;  // the table key that answered
    std::string bytes;  // uncompressed
    std::string media_type;
};

// The request path as the URL carries it (still percent-encoded). A path that
// matches nothing serves the main page; only a table without "/index.html"
// fails.
std::expected<ServedPage, std::string> serve_page(const PageAssetTable& table, std::string_view request_path);

std::string percent_decode(std::string_view text);
std::string media_type_for(std::string_view path);
std::expected<std::string, std::string> decompress_asset(const PageAsset& asset);
