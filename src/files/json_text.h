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

// Malformed JSON text: invalid syntax, a byte-order mark, invalid UTF-8, NaN/Infinity, or nesting
// deeper than max_json_depth.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int max_json_depth = 512;

// The line end of text files on this platform.
std::string_view platform_line_end();

// The one text form of every JSON file the program writes: four-space indentation, one member per
// line, "{}" for an empty object, no final line break, doubles in their shortest round-trip form.
std::string write_json_text(const Json& value, JsonEscaping escaping,
                            std::string_view line_end = platform_line_end());

// Strict reading of UTF-8 JSON text; throws JsonError.
Json read_json_text(std::string_view utf8);

}  // namespace tallimar
