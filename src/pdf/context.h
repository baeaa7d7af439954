#pragma once

// For src/pdf only: the one MuPDF context of the process and the translation of its errors.
#include <mupdf/fitz.h>

#include <string>

namespace tallimar::pdf {

// Created on first use and kept for the process's life.
fz_context* context();

// The message of the error just caught, for use inside fz_catch. MuPDF can reach fz_catch with
// no message at all for some damaged files; that still is a failure.
std::string caught_message(fz_context* ctx);

}  // namespace tallimar::pdf
