#include "engine/app_context.h"

#include <algorithm>
#include <initializer_list>

#include "core/unicode_text.h"
#include "platform/system_events.h"

namespace {
// Window classes and process names (lower-cased) of X11 terminal emulators
// that the context's terminal keywords do not catch.
constexpr std::string_view TERMINAL_EMULATORS[] = {
    "xterm", "uxterm", "urxvt", "rxvt", "konsole", "qterminal", "tilix", "terminator", "sakura", "guake",
    "tilda", "terminology", "st", "st-256color", "foot", "kgx", "ptyxis", "roxterm", "eterm", "aterm",
    "cool-retro-term", "org.wezfurlong.wezterm",
};

bool names_a_terminal(const std::string& name_lower) {
    if (name_lower.empty()) return false;
    if (classify_app(name_lower, "") == AppCategory::terminal) return true;
    return std::find(std::begin(TERMINAL_EMULATORS), std::end(TERMINAL_EMULATORS), name_lower) !=
           std::end(TERMINAL_EMULATORS);
}

bool has_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

AppCategory classify_browser_page(std::string_view title) {
    if (has_any(title, {"gmail", "outlook", "mail"})) return AppCategory::email;
    if (has_any(title, {"slack", "discord", "teams", "messenger"})) return AppCategory::messaging;
    if (has_any(title, {"docs", "notion"})) return AppCategory::document;
    if (has_any(title, {"github", "codepen", "codesandbox", "replit"})) return AppCategory::code;
    return AppCategory::browser;
}

std::string cleaned(std::string_view bytes) { return trim_white_space(to_valid_utf8(bytes)); }

std::string or_unknown(std::string text) { return text.empty() ? std::string("Unknown") : text; }
}  // namespace

std::string_view category_json_name(AppCategory category) {
    switch (category) {
        case AppCategory::email: return "email";
        case AppCategory::messaging: return "messaging";
        case AppCategory::code: return "code";
        case AppCategory::terminal: return "terminal";
        case AppCategory::browser: return "browser";
        case AppCategory::document: return "document";
        case AppCategory::other: return "other";
    }
    return "other";
}

AppCategory classify_app(std::string_view name, std::string_view title) {
    if (has_any(name, {"mail", "outlook", "thunderbird"}) || has_any(title, {"gmail", "inbox", "compose", "protonmail"})) {
        return AppCategory::email;
    }
    if (has_any(name, {"slack", "discord", "teams", "telegram", "whatsapp", "messages", "signal", "imessage"}) ||
        has_any(title, {"direct message"})) {
        return AppCategory::messaging;
    }
    if (has_any(name, {"code", "cursor", "intellij", "xcode", "sublime", "vim", "nvim", "emacs", "windsurf", "zed",
                       "atom", "pycharm", "webstorm", "android studio"})) {
        return AppCategory::code;
    }
    if (has_any(name, {"terminal", "iterm", "warp", "alacritty", "kitty", "hyper", "cmd", "powershell", "wezterm"})) {
        return AppCategory::terminal;
    }
    if (has_any(name, {"notion", "obsidian", "word", "pages", "docs"}) || has_any(title, {"google docs", "document"})) {
        return AppCategory::document;
    }
    if (has_any(name, {"chrome", "safari", "firefox", "brave", "arc", "edge", "opera"})) {
        return classify_browser_page(title);
    }
    return AppCategory::other;
}

Json app_context_json(const AppContext& context) {
    Json json = Json::object();
    json["app_name"] = context.app_name;
    json["window_title"] = context.window_title;
    json["category"] = std::string(category_json_name(context.category));
    return json;
}

std::string serialize_app_context(const AppContext& context) {
    return app_context_json(context).dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool front_window_is_terminal() {
    auto front = front_window();
    if (!front || front->id == 0) return false;
    return names_a_terminal(unicode_lower(cleaned(front->identifier))) ||
           names_a_terminal(unicode_lower(cleaned(front->process_name)));
}

std::expected<Json, std::string> get_context() {
    auto name_answer = front_app_name();
    if (!name_answer) return std::unexpected(name_answer.error());
    std::string app_name = cleaned(*name_answer);

    auto title_answer = front_window_title(app_name);
    if (!title_answer) return std::unexpected(title_answer.error());
    std::string window_title = cleaned(*title_answer);

    AppContext context{or_unknown(app_name), or_unknown(window_title), AppCategory::other};
    context.category = classify_app(unicode_lower(context.app_name), unicode_lower(context.window_title));
    return app_context_json(context);
}
