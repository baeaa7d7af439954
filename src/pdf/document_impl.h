#pragma once

// For src/pdf only: what a Document holds, for the files of this folder that read it further.
#include <mupdf/fitz.h>

#include <memory>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/page_sizes.h"

namespace tallimar::pdf {

struct Document::Impl {
    fz_document* doc = nullptr;
    // Page bounds as displayed, read in page order as far as they are needed. Pages whose size
    // cannot be read keep a stand-in size and are never rendered.
    std::unique_ptr<PageSizes> pages;

    // The page's displayed bounds, read now if they were not yet; throws for a page that is not there.
    const fz_rect& bounds(int page_index) const;

    ~Impl() {
        pages.reset();  // it holds objects of the document
        fz_drop_document(context(), doc);
    }
};

}  // namespace tallimar::pdf
