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

// Addresses a navigation hands to the system browser; the rest (about:
// addresses above all) are refused.
bool opens_in_system_browser(std::string_view uri);

// A permission a page asks for; only capture from devices has fields of its own.
struct PermissionAsk {
    bool user_media = false;
    bool audio = false;
    bool video = false;
    bool display = false;
};

// The one grant: the microphone alone, to a top-level page of our scheme. The
// web view's address is its top-level page's; frames of another origin are
// already refused by WebKit (the microphone is allowed for "self" only).
bool grants_permission(std::string_view page_uri, const PermissionAsk& ask);
