#include "shell/strict_json.h"

#include <vector>

#include "core/unicode_text.h"

namespace {
// Nesting deeper than this is not a settings or history file; refusing it
// keeps a hostile file from exhausting the stack of whatever walks the tree.
constexpr std::size_t MAX_DEPTH = 256;

// Builds the tree like nlohmann's own DOM parser, but sees every key so that
// a record key given twice can be refused (the DOM would keep the last one).
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit StrictBuilder(const StrictJsonRules& rules) : rules_(rules) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(number_integer_t v) { return put(v); }
    bool number_unsigned(number_unsigned_t v) { return put(v); }
    bool number_float(number_float_t v, const string_t&) { return put(v); }
    bool string(string_t& v) { return put(std::move(v)); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& k) {
        Frame& frame = stack_.back();
        bool is_record = static_cast<int>(stack_.size()) == rules_.record_depth;
        if (is_record && rules_.record_keys.contains(k)) {
            for (const auto& [name, unused] : frame.value->items())
                if (name == k) return false;
        }
        frame.pending_key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json result() { return std::move(root_); }

private:
    struct Frame {
        Json* value;
        std::string pending_key;
    };

    Json* insert(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& frame = stack_.back();
        if (frame.value->is_array()) {
            frame.value->push_back(std::move(v));
            return &frame.value->back();
        }
        // Unknown keys may repeat; the last value wins, as in the plain DOM.
        Json& slot = (*frame.value)[frame.pending_key];
        slot = std::move(v);
        return &slot;
    }

    bool put(Json&& v) {
        insert(std::move(v));
        return true;
    }

    bool open(Json&& container) {
        if (stack_.size() >= MAX_DEPTH) return false;
        Json* inserted = insert(std::move(container));
        stack_.push_back({inserted, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    const StrictJsonRules& rules_;
    Json root_;
    std::vector<Frame> stack_;
};
}  // namespace

std::optional<Json> parse_strict_json(std::string_view bytes, const StrictJsonRules& rules) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    // The parser would skip a byte-order mark; it is not JSON white space.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    StrictBuilder builder(rules);
    try {
        // strict = true: only white space may follow the value.
        if (!Json::sax_parse(bytes, &builder, Json::input_format_t::json, true)) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return builder.result();
}

std::string dump_json(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}
