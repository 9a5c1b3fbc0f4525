// Prints what serving the embedded pages costs: stored and uncompressed
// sizes, and the time of one request (lookup plus decompression) per file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/page_serving.h"

namespace {
double median_microseconds(const PageAssetTable& table, const std::string& path, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto page = serve_page(table, path);
        auto end = std::chrono::steady_clock::now();
        if (!page) return -1;
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
}  // namespace

int main() {
    auto table = embedded_page_assets();
    if (table.entries().empty()) {
        std::printf("no pages embedded (build the front end first)\n");
        return 0;
    }
    std::size_t stored = 0, original = 0;
    std::printf("%-40s %10s %12s %12s\n", "path", "stored", "uncompressed", "serve (us)");
    for (const auto& entry : table.entries()) {
        stored += entry.compressed.size();
        original += entry.uncompressed_size;
        std::printf("%-40.*s %10zu %12zu %12.1f\n", static_cast<int>(entry.path.size()), entry.path.data(),
                    entry.compressed.size(), entry.uncompressed_size,
                    median_microseconds(table, std::string(entry.path), 200));
    }
    std::printf("%-40s %10zu %12zu\n", "total", stored, original);
    std::printf("fallback to the main page (/settings): %.1f us\n", median_microseconds(table, "/settings", 200));
}
