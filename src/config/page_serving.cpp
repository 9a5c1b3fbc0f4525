#include "config/page_serving.h"

#include <brotli/decode.h>
#include <fmt/core.h>

#include <array>
#include <utility>

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        // A "%" without two hex digits stays as it is.
        out.push_back(text[i]);
    }
    return out;
}

std::string media_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> TYPES{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
        {".map", "application/json"},
    }};
    for (auto& [extension, type] : TYPES) {
        if (path.ends_with(extension)) return std::string(type);
    }
    return "application/octet-stream";
}

std::expected<std::string, std::string> decompress_asset(const PageAsset& asset) {
    std::string out(asset.uncompressed_size, '\0');
    std::size_t size = out.size();
    auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                          reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.uncompressed_size) {
        return std::unexpected(fmt::format("cannot decompress {}", asset.path));
    }
    return out;
}

std::expected<ServedPage, std::string> serve_page(const PageAssetTable& table, std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.empty()) path = "index.html";
    else if (path.starts_with('/')) path.erase(0, 1);

    const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                                "/index.html"};
    for (auto& key : candidates) {
        auto asset = table.find(key);
        if (!asset) continue;
        auto bytes = decompress_asset(*asset);
        if (!bytes) continue;
        return ServedPage{key, std::move(*bytes), media_type_for(key)};
    }
    return std::unexpected(fmt::format("no page for {}", request_path));
}
