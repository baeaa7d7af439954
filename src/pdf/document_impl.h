#pragma once

// For src/pdf only: what a Document holds, for the files of this folder that read it further.
#include <mupdf/fitz.h>

#include <vector>

#include "pdf/context.h"
#include "pdf/document.h"

namespace tallimar::pdf {

struct Document::Impl {
    fz_document* doc = nullptr;
    // Page bounds as displayed, read once at open: every render needs every page's size.
    std::vector<fz_rect> bounds;
    // Pages whose size could not be read: they keep a stand-in size and are never rendered.
    std::vector<bool> broken;

    ~Impl() { fz_drop_document(context(), doc); }
};

}  // namespace tallimar::pdf
