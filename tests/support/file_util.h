#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

inline void write_test_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_test_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The copies that a store kept of an unreadable `name` in `folder`, sorted.
inline std::vector<std::filesystem::path> unreadable_copies(const std::filesystem::path& folder,
                                                            const std::string& name) {
    const std::regex copy_name(std::regex_replace(name, std::regex(R"(\.)"), R"(\.)") +
                               R"(\.unreadable-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?)");
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), copy_name)) copies.push_back(entry.path());
    std::sort(copies.begin(), copies.end());
    return copies;
}
