#pragma once

// For src/pdf only: what a Document holds, for the files of this folder that read it further.
#include <mupdf/fitz.h>

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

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

    // The pages recorded last, newest first: a recording holds the page in page units, so another
    // zoom or turn of a page in view draws the same list again instead of reading the page anew.
    static constexpr std::size_t kept_recordings = 6;
    std::deque<std::pair<int, fz_display_list*>> recordings;
    // The page's list, kept, or null; makes it the newest.
    fz_display_list* kept_recording(int page_index);
    void keep_recording(int page_index, fz_display_list* list);

    // The page's text as MuPDF reads it, within the run limit of this thread; MuPDF style: it
    // throws with fz_throw, so call it inside fz_try. Half a page when the run was cut short.
    fz_stext_page* read_text(int page_index, const fz_stext_options* options) const;

    // The file's content fingerprint for the recognized-text cache, once it was asked for.
    std::optional<QString> fingerprint;

    ~Impl() {
        for (const auto& kept : recordings) fz_drop_display_list(context(), kept.second);
        pages.reset();  // it holds objects of the document
        fz_drop_document(context(), doc);
    }
};

}  // namespace tallimar::pdf
