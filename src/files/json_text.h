#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "files/json.h"

namespace tallimar {

enum class JsonEscaping {
    KeepNonAscii,  // comment files: only '"', '\' and control characters are escaped
    AsciiOnly,     // project files: everything outside printable ASCII as lower-case \uXXXX
};

// Malformed JSON text: invalid syntax, a byte-order mark, invalid UTF-8, NaN/Infinity, a key that
// comes twice in one object, or nesting deeper than max_json_depth.
// what() is the parser's own description; plain() says what is wrong in words for a user, and
// offset() where in the text (a byte offset; npos when no one place is to blame).
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    JsonError(const std::string& detail, std::string plain, std::size_t offset)
        : std::runtime_error(detail), plain_(std::move(plain)), offset_(offset) {}
    std::string plain() const { return plain_.empty() ? std::string(what()) : plain_; }
    std::size_t offset() const { return offset_; }

private:
    std::string plain_;
    std::size_t offset_ = std::string::npos;
};

// A place in a text for a user: lines and columns counted from 1, a column being a character (a
// UTF-8 sequence counts once; a byte that is not UTF-8 counts as one).
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPlace place_in_text(std::string_view text, std::size_t offset);

inline constexpr int max_json_depth = 512;

// The line end of text files on this platform.
std::string_view platform_line_end();

// The one text form of every JSON file the program writes: four-space indentation, one member per
// line, "{}" for an empty object, no final line break, doubles in their shortest round-trip form.
std::string write_json_text(const Json& value, JsonEscaping escaping,
                            std::string_view line_end = platform_line_end());

// Strict reading of UTF-8 JSON text; throws JsonError. A key twice in one object is refused, at
// any depth: reading would keep only one of the two values.
Json read_json_text(std::string_view utf8);

// The byte offset of the value of the top-level member key in text that read_json_text accepts;
// npos when the top level is not an object or has no such member.
std::size_t member_value_offset(std::string_view utf8, std::string_view key);

}  // namespace tallimar
