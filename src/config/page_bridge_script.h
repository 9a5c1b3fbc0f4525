#pragma once
// The page-side half of the bridge: defines window.quendrava (invoke, listen,
// service) before a page's own scripts run. Messages go to the script message
// handler "quendrava"; the shell answers through window.__quendrava_reply and
// delivers events through window.__quendrava_event.
#include <string_view>

extern const std::string_view PAGE_BRIDGE_SCRIPT;
