#include "files/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace tallimar {

namespace {

constexpr std::string_view indent_unit = "    ";

// Decodes one UTF-8 sequence starting at text[i]; advances i. The text comes from our own reader or
// from QString, so it is valid, but a broken sequence must not be written out half-escaped.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        length = 1;
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        throw JsonError("text to write is not valid UTF-8");
    }
    if (i + length > text.size()) throw JsonError("text to write is not valid UTF-8");
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) throw JsonError("text to write is not valid UTF-8");
        cp = (cp << 6) | (c & 0x3F);
    }
    i += length;
    return cp;
}

void append_u_escape(std::string& out, unsigned value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

void write_string(std::string& out, std::string_view text, JsonEscaping escaping) {
    out += '"';
    std::size_t i = 0;
    std::size_t run = 0;  // start of the bytes that go out unchanged
    const auto flush_run = [&] { out.append(text.substr(run, i - run)); };
    const bool keep_non_ascii = escaping == JsonEscaping::KeepNonAscii;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') ||
            (byte == 0x7F && keep_non_ascii)) {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const std::size_t start = i;
            const char32_t cp = next_code_point(text, i);
            if (keep_non_ascii) continue;
            out.append(text.substr(run, start - run));
            if (cp < 0x10000) {
                append_u_escape(out, cp);
            } else {
                const char32_t v = cp - 0x10000;
                append_u_escape(out, 0xD800 + (v >> 10));
                append_u_escape(out, 0xDC00 + (v & 0x3FF));
            }
            run = i;
            continue;
        }
        flush_run();
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                append_u_escape(out, byte);
                break;  // other controls, and DEL when ASCII only
        }
        run = ++i;
    }
    flush_run();
    out += '"';
}

// Shortest round-trip digits, laid out in fixed notation for magnitudes in [1e-4, 1e16) and in
// exponent notation with a signed, at least two-digit exponent otherwise.
void write_double(std::string& out, double value) {
    if (!std::isfinite(value)) throw JsonError("cannot write a number that is not finite");
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, result.ptr - buf);
    const std::size_t e_pos = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

    if (negative) out += '-';
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1;  // digits before the decimal point
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits;
            out.append(point - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, point);
            out += '.';
            out += digits.substr(point);
        }
    } else {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const std::string exp_digits = std::to_string(std::abs(exponent));
        if (exp_digits.size() < 2) out += '0';
        out += exp_digits;
    }
}

void write_value(std::string& out, const Json& value, JsonEscaping escaping, std::string_view line_end,
                 int level) {
    const auto newline_indent = [&](int depth) {
        out += line_end;
        for (int k = 0; k < depth; ++k) out += indent_unit;
    };
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                newline_indent(level + 1);
                write_string(out, key, escaping);
                out += ": ";
                write_value(out, member, escaping, line_end, level + 1);
            }
            newline_indent(level);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                newline_indent(level + 1);
                write_value(out, element, escaping, line_end, level + 1);
            }
            newline_indent(level);
            out += ']';
            return;
        }
        case Json::value_t::string:
            write_string(out, value.get_ref<const std::string&>(), escaping);
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            write_double(out, value.get<double>());
            return;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    throw JsonError("value cannot be written as JSON text");
}

// The parser itself does not limit nesting, and later recursive walks of the value would; so the
// depth is measured on the raw text before parsing.
void check_depth(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_json_depth)
                throw JsonError(
                    "JSON nesting deeper than " + std::to_string(max_json_depth) + " levels",
                    "the data is nested deeper than " + std::to_string(max_json_depth) + " levels", i);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
}

// The first byte that does not begin or continue a well-formed UTF-8 character (overlong forms,
// surrogates and code points above U+10FFFF are ill-formed), or npos.
std::size_t first_invalid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + length > text.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// What the parser's complaint at byte `at` means to someone who opens the file in an editor.
std::string parse_failure_in_words(std::string_view text, std::size_t at, std::string_view detail) {
    if (at >= text.size() || detail.find("unexpected end of input") != std::string_view::npos)
        return "unexpected end of the file (it may have been cut off)";
    if (detail.find("control character") != std::string_view::npos)
        return "a line break or other control character inside a text";
    const char c = text[at];
    if (c == '}' || c == ']') {
        const std::size_t before = text.find_last_not_of(" \t\r\n", at == 0 ? 0 : at - 1);
        if (at > 0 && before != std::string_view::npos && text[before] == ',')
            return std::string("a comma before the closing '") + c + "' (nothing may follow the last comma)";
    }
    if (c > ' ' && c < 0x7F) return std::string("unexpected character '") + c + "'";
    return "unexpected character";
}

// Walks JSON text that the parser has accepted, for what the parsed value no longer shows: where
// each member of an object stands, and keys that come twice in one object (the parser keeps the
// last of them, so the other value would be lost without a word). The text is known to be valid,
// so the walk checks nothing else.
class MemberWalker {
public:
    explicit MemberWalker(std::string_view text) : text_(text) {}

    // Calls on_member(depth, key, key_offset, value_offset) for every member, depth 1 being the
    // top-level object; throws JsonError at the first key that its object already has.
    template <typename F>
    void walk(F&& on_member) {
        enum class Next { Value, Member, AfterValue };
        std::vector<bool> in_object;  // per open container: an object (true) or an array
        std::vector<std::unordered_set<std::string>> keys;
        Next next = Next::Value;
        skip_space();
        while (true) {
            if (next == Next::Value) {
                const char c = text_[i_];
                if (c == '{' || c == '[') {
                    ++i_;
                    skip_space();
                    const bool object = c == '{';
                    if (text_[i_] == (object ? '}' : ']')) {
                        ++i_;
                        next = Next::AfterValue;
                        continue;
                    }
                    in_object.push_back(object);
                    if (object) keys.emplace_back();
                    next = object ? Next::Member : Next::Value;
                } else {
                    if (c == '"')
                        skip_string();
                    else
                        skip_scalar();
                    next = Next::AfterValue;
                }
            } else if (next == Next::Member) {
                const std::size_t key_offset = i_;
                std::string key = read_string();
                if (!keys.back().insert(key).second)
                    throw JsonError("duplicate key \"" + key + "\" in an object",
                                    "duplicate key \"" + key + "\"", key_offset);
                skip_space();
                ++i_;  // the colon
                skip_space();
                on_member(int(in_object.size()), key, key_offset, i_);
                next = Next::Value;
            } else {
                skip_space();
                if (in_object.empty()) return;
                const char c = text_[i_++];
                if (c == ',') {
                    skip_space();
                    next = in_object.back() ? Next::Member : Next::Value;
                } else {  // the closing bracket of the innermost container
                    if (in_object.back()) keys.pop_back();
                    in_object.pop_back();
                }
            }
        }
    }

private:
    void skip_space() {
        while (i_ < text_.size() &&
               (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r'))
            ++i_;
    }

    void skip_scalar() {
        while (i_ < text_.size() && text_[i_] != ',' && text_[i_] != '}' && text_[i_] != ']' &&
               text_[i_] != ' ' && text_[i_] != '\t' && text_[i_] != '\n' && text_[i_] != '\r')
            ++i_;
    }

    void skip_string() {
        for (++i_; text_[i_] != '"'; ++i_)
            if (text_[i_] == '\\') ++i_;
        ++i_;
    }

    unsigned hex4(std::size_t at) const {
        unsigned value = 0;
        std::from_chars(text_.data() + at, text_.data() + at + 4, value, 16);
        return value;
    }

    // The decoded text of the string at i_, so that "\u0061" and "a" are the same key, as they
    // are to the parser.
    std::string read_string() {
        std::string out;
        for (++i_; text_[i_] != '"';) {
            if (text_[i_] != '\\') {
                out += text_[i_++];
                continue;
            }
            const char e = text_[i_ + 1];
            i_ += 2;
            switch (e) {
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t cp = hex4(i_);
                    i_ += 4;
                    // The parser accepted the text, so a high surrogate is followed by its low one.
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(i_ + 2) - 0xDC00);
                        i_ += 6;
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:  // '"', '\\' and '/' stand for themselves
                    out += e;
                    break;
            }
        }
        ++i_;
        return out;
    }

    static void append_utf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t i_ = 0;
};

}  // namespace

std::string_view platform_line_end() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

std::string write_json_text(const Json& value, JsonEscaping escaping, std::string_view line_end) {
    std::string out;
    write_value(out, value, escaping, line_end, 0);
    return out;
}

TextPlace place_in_text(std::string_view text, std::size_t offset) {
    TextPlace place;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            // A continuation byte belongs to the character before it.
            ++place.column;
        }
    }
    return place;
}

Json read_json_text(std::string_view utf8) {
    // The parser would skip a byte-order mark without a word; our files never carry one.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
        throw JsonError("the text begins with a byte-order mark", "the file begins with a byte-order mark",
                        0);
    if (const std::size_t bad = first_invalid_utf8(utf8); bad != std::string_view::npos)
        throw JsonError("ill-formed UTF-8 at byte " + std::to_string(bad), "the text is not UTF-8 here", bad);
    check_depth(utf8);
    Json value;
    try {
        // Number overflow (1e400) and NaN/Infinity literals are rejected by the parser itself.
        value = Json::parse(utf8);
    } catch (const Json::parse_error& error) {
        // The parser counts the bytes it has read, the one it stopped at included.
        const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
        throw JsonError(error.what(), parse_failure_in_words(utf8, at, error.what()),
                        std::min(at, utf8.size()));
    } catch (const Json::exception& error) {
        const std::string detail = error.what();
        throw JsonError(detail,
                        detail.find("number overflow") != std::string::npos ? "a number is too large to read"
                                                                            : "the text is not valid JSON",
                        std::string::npos);
    }
    MemberWalker(utf8).walk([](int, const std::string&, std::size_t, std::size_t) {});
    return value;
}

std::size_t member_value_offset(std::string_view utf8, std::string_view key) {
    std::size_t found = std::string_view::npos;
    MemberWalker(utf8).walk([&](int depth, const std::string& member, std::size_t, std::size_t value_offset) {
        if (depth == 1 && member == key) found = value_offset;
    });
    return found;
}

}  // namespace tallimar
