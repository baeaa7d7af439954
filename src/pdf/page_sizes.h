#pragma once

// For src/pdf only: the sizes of a document's pages, read in page order as far as they are needed.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <vector>

namespace tallimar::pdf {

// The size given to a page whose own cannot be read, so that it still takes its place in the view.
inline constexpr fz_rect stand_in_bounds = {0, 0, 612, 792};

// Reads page bounds front to back, a few at a time. A PDF's pages are found by walking its page tree
// instead of trusting the counts it states: every object is visited at most once, so a tree that
// loops ends, and nothing is allocated for pages the file does not hold. Other documents are asked
// page by page. Pages the tree does not hold, up to the stated count, are broken: they keep the
// stand-in size and are never rendered.
class PageSizes {
public:
    // pdf is null for a document that is not a PDF; objects is a PDF's object count. ctx is used
    // here only: later reads use the reading thread's own context.
    PageSizes(fz_context* ctx, fz_document* doc, pdf_document* pdf, int count, int objects);
    ~PageSizes();
    PageSizes(const PageSizes&) = delete;
    PageSizes& operator=(const PageSizes&) = delete;

    int count() const { return count_; }
    // Pages 0 .. known() - 1 have their real bounds.
    int known() const { return int(bounds_.size()); }
    // Reads on until page index is known (index < count()).
    void read_through(int index);
    const fz_rect& bounds(int index) const { return bounds_[std::size_t(index)]; }
    bool broken(int index) const { return broken_[std::size_t(index)]; }

private:
    void add(const fz_rect& r, bool readable);
    void step();  // finds at least one more page, or finishes the walk

    fz_document* doc_;
    pdf_document* pdf_;
    int count_;
    int objects_;
    std::vector<fz_rect> bounds_;
    std::vector<bool> broken_;
    // The walk: object numbers seen, and the nodes still to visit (each held, last one next).
    std::vector<bool> visited_;
    std::vector<pdf_obj*> pending_;
    bool walk_over_ = false;
};

}  // namespace tallimar::pdf
