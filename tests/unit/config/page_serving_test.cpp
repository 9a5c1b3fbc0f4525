#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/page_asset_hash.h"
#include "config/page_serving.h"

namespace {
std::string file_on_disk(const std::string& relative) {
    std::ifstream in(std::filesystem::path(TEST_PAGES_DIR) / relative, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

struct ServeCase {
    const char* request;
    const char* served_key;
};

TEST(PageServing, PathsFallBackInTheDocumentedOrder) {
    const ServeCase cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/overlay", "/overlay.html"},
        {"/overlay/", "/overlay.html"},
        {"/overlay.html", "/overlay.html"},
        {"/sub", "/sub/index.html"},
        {"/sub/", "/sub/index.html"},
        {"/settings", "/index.html"},           // unknown: the main page
        {"/assets/missing.js", "/index.html"},
        {"/assets/with%20space.txt", "/assets/with space.txt"},
        {"/%61ssets/app.js", "/assets/app.js"},  // any byte may be encoded
        {"/assets/with%2", "/index.html"},      // a cut escape stays literal
        {"/bad%zzname", "/index.html"},
        {"//index.html", "/index.html"},        // only one leading "/" is dropped: "/" + "/index.html" misses
    };
    auto table = embedded_page_assets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto page = serve_page(table, c.request);
        ASSERT_TRUE(page.has_value()) << page.error();
        EXPECT_EQ(page->path, c.served_key);
        EXPECT_EQ(page->bytes, file_on_disk(std::string(c.served_key).substr(1)));
    }
}

TEST(PageServing, MediaTypesFollowTheFileKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/app.js", "text/javascript"},
        {"/assets/style.css", "text/css"},
        {"/assets/icon.png", "image/png"},
        {"/assets/empty.json", "application/json"},
        {"/assets/with%20space.txt", "text/plain"},
    };
    for (auto [request, type] : cases) {
        auto page = serve_page(embedded_page_assets(), request);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->media_type, type) << request;
    }
    EXPECT_EQ(media_type_for("/archive.bin"), "application/octet-stream");
}

TEST(PageAssetTable, EveryFileIsStoredCompressedUnderItsExactPath) {
    auto table = embedded_page_assets();
    std::size_t files = 0;
    for (auto& entry : std::filesystem::recursive_directory_iterator(TEST_PAGES_DIR)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        auto key = "/" + entry.path().lexically_relative(TEST_PAGES_DIR).generic_string();
        SCOPED_TRACE(key);
        auto asset = table.find(key);
        ASSERT_TRUE(asset.has_value());
        auto bytes = decompress_asset(*asset);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, file_on_disk(key.substr(1)));
    }
    EXPECT_EQ(table.entries().size(), files);
    // The text files compress; the lookup is by exact path only.
    EXPECT_LT(table.find("/index.html")->compressed.size(), file_on_disk("index.html").size());
    for (const char* near_miss : {"/index.htm", "index.html", "/INDEX.HTML", "/assets", "/assets/"}) {
        EXPECT_FALSE(table.find(near_miss).has_value()) << near_miss;
    }
}

// A hand-made table over real compressed bytes, to break entries on purpose.
class HandMadeTable {
public:
    explicit HandMadeTable(std::vector<PageAsset> entries) : entries_(std::move(entries)) {
        for (seed_ = 0;; ++seed_) {
            slots_.assign(16, -1);
            bool clash = false;
            for (std::size_t i = 0; i < entries_.size() && !clash; ++i) {
                auto slot = page_asset_hash(entries_[i].path, seed_) & 15;
                clash = slots_[slot] >= 0;
                slots_[slot] = static_cast<std::int16_t>(i);
            }
            if (!clash) break;
        }
    }
    PageAssetTable table() const { return {entries_, slots_, seed_}; }

private:
    std::vector<PageAsset> entries_;
    std::vector<std::int16_t> slots_;
    std::uint64_t seed_ = 0;
};

TEST(PageServing, AnEntryThatFailsToDecompressCountsAsNotFound) {
    auto real = embedded_page_assets();
    PageAsset index = *real.find("/index.html");
    static const unsigned char GARBAGE[] = {0xff, 0x00, 0x13, 0x37};
    PageAsset broken_overlay{"/overlay.html", GARBAGE, 50};
    HandMadeTable hand({index, broken_overlay});
    auto page = serve_page(hand.table(), "/overlay");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->path, "/index.html");

    // Without a usable main page nothing is left to fall back to.
    HandMadeTable no_main({broken_overlay});
    EXPECT_FALSE(serve_page(no_main.table(), "/overlay").has_value());
    EXPECT_FALSE(serve_page(PageAssetTable{}, "/").has_value());
}

TEST(PercentDecoding, DecodesEscapesAndKeepsTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "a b"}, {"%2F", "/"}, {"%2f", "/"}, {"100%", "100%"}, {"%4", "%4"},
        {"%g1", "%g1"},   {"%%41", "%A"}, {"%C3%BC", "\xC3\xBC"}, {"plain", "plain"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}
}  // namespace
