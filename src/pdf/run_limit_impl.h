#pragma once

// For src/pdf only: how the work of this folder takes part in the run limit of its thread.
#include <mupdf/fitz.h>

namespace tallimar::pdf {

// The allocator that every context of the process uses; it counts and refuses for the run limit.
const fz_alloc_context* limited_allocator();

// The cookie of the run entered on this thread, or null outside any run: hand it to MuPDF's
// drawing and interpreting calls.
fz_cookie* current_cookie();

// Whether the run entered on this thread has ended early (stopped, out of time or memory). MuPDF's
// interpreter returns normally when its cookie is aborted, with half a page: such work is not kept.
bool current_run_interrupted();

}  // namespace tallimar::pdf
