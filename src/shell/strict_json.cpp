#include "shell/strict_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/unicode_text.h"

namespace {
// Kept values are read recursively; nesting deeper than this is not a
// settings or history file, and the bound keeps a hostile file from
// exhausting the stack. Skipped values have no such bound: they are walked
// without recursion.
constexpr int MAX_KEPT_DEPTH = 256;

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A JSON number's own value; nothing for one that no double can hold.
std::optional<Json> number_value(std::string_view digits) {
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (digits.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t signed_value = 0;
        if (auto [end, error] = std::from_chars(first, last, signed_value); error == std::errc{} && end == last)
            return Json(signed_value);
        std::uint64_t unsigned_value = 0;
        if (auto [end, error] = std::from_chars(first, last, unsigned_value); error == std::errc{} && end == last)
            return Json(unsigned_value);
    }
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
    return Json(value);
}

class StrictReader {
public:
    StrictReader(std::string_view text, const StrictJsonRules& rules) : text_(text), rules_(rules) {}

    std::optional<Json> document() {
        skip_white_space();
        auto value = read_value(1);
        skip_white_space();
        // Only white space may follow; a NUL byte is not white space.
        if (!value || pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    // The next byte, or NUL at the end; a NUL never starts or continues a token.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool consume(char expected) {
        if (pos_ >= text_.size() || text_[pos_] != expected) return false;
        ++pos_;
        return true;
    }

    void skip_white_space() {
        while (pos_ < text_.size() && is_white_space(text_[pos_])) ++pos_;
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::optional<std::string_view> scan_number() {
        std::size_t start = pos_;
        consume('-');
        if (!consume('0')) {
            if (!is_digit(peek())) return std::nullopt;
            while (is_digit(peek())) ++pos_;
        }
        if (consume('.')) {
            if (!is_digit(peek())) return std::nullopt;
            while (is_digit(peek())) ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!is_digit(peek())) return std::nullopt;
            while (is_digit(peek())) ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    std::optional<std::uint32_t> hex_unit() {
        if (text_.size() - pos_ < 4) return std::nullopt;
        std::uint32_t unit = 0;
        auto digits = text_.substr(pos_, 4);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, unit, 16);
        if (error != std::errc{} || end != digits.data() + 4) return std::nullopt;
        pos_ += 4;
        return unit;
    }

    // After "\u": one code point, a surrogate pair counting as one.
    std::optional<std::uint32_t> escaped_code_point() {
        auto unit = hex_unit();
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return std::nullopt;
        if (*unit < 0xD800 || *unit > 0xDBFF) return unit;
        if (!literal("\\u")) return std::nullopt;
        auto low = hex_unit();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
        return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }

    // A string token; its text goes to `out` unless only checked (nullptr),
    // in which case escapes are checked for form alone.
    bool read_string(std::string* out) {
        if (!consume('"')) return false;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                if (out) out->push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) return false;
            char escape = text_[pos_++];
            char plain = '\0';
            switch (escape) {
                case '"': case '\\': case '/': plain = escape; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u':
                    if (!out) {
                        if (!hex_unit()) return false;
                    } else if (auto code_point = escaped_code_point()) {
                        append_utf8(*out, *code_point);
                    } else {
                        return false;
                    }
                    continue;
                default: return false;
            }
            if (out) out->push_back(plain);
        }
        return false;
    }

    std::optional<Json> read_value(int depth) {
        if (depth > MAX_KEPT_DEPTH) return std::nullopt;
        switch (peek()) {
            case '{': return read_object(depth);
            case '[': return read_array(depth);
            case '"': {
                std::string text;
                if (!read_string(&text)) return std::nullopt;
                return Json(std::move(text));
            }
            case 't': return literal("true") ? std::optional<Json>(true) : std::nullopt;
            case 'f': return literal("false") ? std::optional<Json>(false) : std::nullopt;
            case 'n': return literal("null") ? std::optional<Json>(nullptr) : std::nullopt;
            default: {
                auto digits = scan_number();
                if (!digits) return std::nullopt;
                return number_value(*digits);
            }
        }
    }

    std::optional<Json> read_object(int depth) {
        ++pos_;
        Json object = Json::object();
        bool is_record = depth == rules_.record_depth;
        skip_white_space();
        if (consume('}')) return object;
        do {
            skip_white_space();
            std::string key;
            if (!read_string(&key)) return std::nullopt;
            skip_white_space();
            if (!consume(':')) return std::nullopt;
            skip_white_space();
            if (is_record && !rules_.record_keys.contains(key)) {
                if (!skip_value()) return std::nullopt;
            } else {
                if (is_record && object.contains(key)) return std::nullopt;
                auto value = read_value(depth + 1);
                if (!value) return std::nullopt;
                object[key] = std::move(*value);
            }
            skip_white_space();
        } while (consume(','));
        if (!consume('}')) return std::nullopt;
        return object;
    }

    std::optional<Json> read_array(int depth) {
        ++pos_;
        Json array = Json::array();
        skip_white_space();
        if (consume(']')) return array;
        do {
            skip_white_space();
            auto value = read_value(depth + 1);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
            skip_white_space();
        } while (consume(','));
        if (!consume(']')) return std::nullopt;
        return array;
    }

    bool skip_member_key() {
        skip_white_space();
        if (!read_string(nullptr)) return false;
        skip_white_space();
        return consume(':');
    }

    // Checks one value of any depth and moves past it, keeping nothing. The
    // open containers are a list on the heap, not frames on the stack.
    bool skip_value() {
        std::vector<char> closers;
        while (true) {
            skip_white_space();
            switch (peek()) {
                case '{':
                    ++pos_;
                    skip_white_space();
                    if (consume('}')) break;
                    closers.push_back('}');
                    if (!skip_member_key()) return false;
                    continue;
                case '[':
                    ++pos_;
                    skip_white_space();
                    if (consume(']')) break;
                    closers.push_back(']');
                    continue;
                case '"':
                    if (!read_string(nullptr)) return false;
                    break;
                case 't': if (!literal("true")) return false; break;
                case 'f': if (!literal("false")) return false; break;
                case 'n': if (!literal("null")) return false; break;
                default:
                    // Only the form counts: 1e999 is a number, whatever a double holds.
                    if (!scan_number()) return false;
                    break;
            }
            // A value ended: close the containers it ends, then go on with the next value.
            while (true) {
                if (closers.empty()) return true;
                skip_white_space();
                if (consume(',')) {
                    if (closers.back() == '}' && !skip_member_key()) return false;
                    break;
                }
                if (!consume(closers.back())) return false;
                closers.pop_back();
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    const StrictJsonRules& rules_;
};
}  // namespace

std::optional<Json> parse_strict_json(std::string_view bytes, const StrictJsonRules& rules) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    try {
        return StrictReader(bytes, rules).document();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string dump_json(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}
