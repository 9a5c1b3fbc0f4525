#pragma once
// The page-side half of the bridge: defines window.quendrava (invoke, listen,
// service) before a page's own scripts run. Each message is dispatched on the
// page's own document as the event PAGE_BRIDGE_EVENT, whose text detail the
// shell's relay (in a script world of its own, top-level documents of our scheme
// only) hands to the script message handler; frames of another origin cannot
// reach that document. The shell answers through window.__quendrava_reply and
// delivers events through window.__quendrava_event.
#include <string_view>

inline constexpr std::string_view PAGE_BRIDGE_EVENT = "quendrava-bridge-message";

extern const std::string_view PAGE_BRIDGE_SCRIPT;
