// The strict JSON reader on any bytes, and the writer on whatever it accepts: text that was read
// must write (in either escaping mode, with either line end), read back as the same value and
// write again as the same text.
#include <string_view>

#include "files/json_text.h"
#include "fuzz/fuzz_support.h"

using namespace tallimar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json value;
    try {
        value = read_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonError&) {
        return 0;
    }
    // One of the four written forms per input, picked by its size: deep nesting writes text that
    // grows with the square of the depth, and reading it back four times would slow every run.
    const JsonEscaping escaping = size % 2 ? JsonEscaping::AsciiOnly : JsonEscaping::KeepNonAscii;
    const std::string_view line_end = size % 4 < 2 ? "\n" : "\r\n";
    const std::string text = write_json_text(value, escaping, line_end);
    if (escaping == JsonEscaping::AsciiOnly)
        for (const char c : text)
            fuzz::require(static_cast<unsigned char>(c) < 0x80, "ASCII-only text holds no other byte");
    Json back;
    try {
        back = read_json_text(text);
    } catch (const JsonError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        fuzz::require(false, "written text reads back");
    }
    fuzz::require(back == value, "written text reads back as the same value");
    fuzz::require(write_json_text(back, escaping, line_end) == text,
                  "a value read back writes the same text");
    return 0;
}
