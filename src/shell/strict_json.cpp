#include "shell/strict_json.h"

#include <vector>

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

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t code;
        if ((byte & 0xE0) == 0xC0) { length = 2; code = byte & 0x1F; }
        else if ((byte & 0xF0) == 0xE0) { length = 3; code = byte & 0x0F; }
        else if ((byte & 0xF8) == 0xF0) { length = 4; code = byte & 0x07; }
        else return false;
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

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
