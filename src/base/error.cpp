/*
 * Captures the call stack as text and makes C++ names readable. An Error stores its chain while
 * being constructed, because the frames are gone once a catch block runs.
 */
#include "base/error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tallimar {

namespace {

// Names that cannot be demangled come back unchanged.
std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// backtrace_symbols gives "binary(mangled+0x12) [0xaddr]"; show the symbol demangled.
std::string readable_frame(const std::string& frame) {
    const auto open = frame.find('(');
    const auto plus = frame.find('+', open);
    // Frames without a symbol, such as "app(+0x12)", stay as they are; "app(_Z3foov+0x12)" becomes
    // "app(foo()+0x12)".
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
    const std::string symbol = frame.substr(open + 1, plus - open - 1);
    return frame.substr(0, open + 1) + demangle(symbol.c_str()) + frame.substr(plus);
}

}  // namespace

std::string current_call_chain(int skip_frames) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    // One free releases the array and its strings together; a null result gives an empty chain.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::string chain;
    for (int i = skip_frames; symbols && i < count; ++i)
        chain += "  " + readable_frame(symbols.get()[i]) + "\n";
    return chain;
}

// Skips two frames: current_call_chain and this constructor.
Error::Error(const std::string& message) : std::runtime_error(message), call_chain_(current_call_chain(2)) {}

std::string demangled_type_name(const std::exception& error) { return demangle(typeid(error).name()); }

}  // namespace tallimar
