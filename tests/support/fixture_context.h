#pragma once

// For the fixture writers of this folder only: the MuPDF context they share, their own, so that the
// fixtures never depend on the code under test.
#include <mupdf/fitz.h>

namespace tallimar::test {

fz_context* fixture_context();

}  // namespace tallimar::test
