#pragma once
// The program's own pages live under one custom scheme; everything else is
// foreign and gets neither commands nor built-in services.
#include <string>
#include <string_view>

inline constexpr std::string_view PAGE_SCHEME = "quendrava";
inline constexpr std::string_view PAGE_HOST = "localhost";

// The address of a page of the asset table, e.g. "index.html".
std::string page_url(std::string_view page);

// True only for addresses of the form "quendrava://localhost/...".
bool is_local_page_uri(std::string_view uri);

// Addresses that may load inside a frame of our pages without leaving them.
bool may_load_in_frame(std::string_view uri);
