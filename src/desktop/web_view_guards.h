#pragma once
// What a web view of ours answers on its own: permission requests (the
// microphone for our top-level pages, nothing else) and the end of its
// web-content process (the page is loaded again).
#include <webkit2/webkit2.h>

// Connects both handlers to `view`; `label` names the window in log lines and
// must live as long as the view.
void guard_web_view(WebKitWebView* view, const char* label);
