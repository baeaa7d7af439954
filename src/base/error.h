#pragma once

#include <stdexcept>
#include <string>

namespace tallimar {

// The call chain at the point of the call, one frame per line, demangled where possible.
std::string current_call_chain(int skip_frames = 1);

// Our own exception type: it records the call chain where it was thrown, for the crash log.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    const std::string& call_chain() const { return call_chain_; }

private:
    std::string call_chain_;
};

// Readable name of an exception's dynamic type ("tallimar::pdf::PdfError").
std::string demangled_type_name(const std::exception& error);

}  // namespace tallimar
