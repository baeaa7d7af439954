#include "pdf/page_sizes.h"

#include <algorithm>
#include <cmath>

#include "pdf/context.h"

namespace tallimar::pdf {

namespace {

bool usable(const fz_rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
           r.x1 > r.x0 && r.y1 > r.y0;
}

// One node of a PDF page tree: a page with its displayed bounds, or an inner node with its kids.
// Every MuPDF call that can fail runs in here, inside fz_try; false when the node cannot be read.
bool read_tree_node(fz_context* ctx, pdf_obj* node, bool* is_page, fz_rect* bounds, pdf_obj** kids,
                    int* kid_count) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj* list = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        *is_page = !pdf_is_array(ctx, list) ||
                   pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Page));
        if (*is_page) {
            fz_rect mediabox;
            fz_matrix page_ctm;
            pdf_page_obj_transform(ctx, node, &mediabox, &page_ctm);
            *bounds = fz_transform_rect(mediabox, page_ctm);
        } else {
            *kids = list;
            *kid_count = pdf_array_len(ctx, list);
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The kids of an inner node, each held so that it outlives the node's own array: a repair of the
// file between two steps of the walk may replace every object it had loaded.
bool read_kids(fz_context* ctx, pdf_obj* list, std::vector<pdf_obj*>* kids) {
    bool failed = false;
    fz_try(ctx) {
        for (std::size_t i = 0; i < kids->size(); ++i) (*kids)[i] = pdf_keep_obj(ctx, pdf_array_get(ctx, list, int(i)));
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

pdf_obj* page_tree_root(fz_context* ctx, pdf_document* pdf) {
    pdf_obj* root = nullptr;
    fz_var(root);
    fz_try(ctx) { root = pdf_keep_obj(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages")); }
    fz_catch(ctx) { root = nullptr; }
    return root;
}

// The displayed bounds of one page of any document; false when the page cannot be loaded.
bool bound_page(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds) {
    fz_page* page = nullptr;
    bool failed = false;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        *bounds = fz_bound_page(ctx, page);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

}  // namespace

PageSizes::PageSizes(fz_context* ctx, fz_document* doc, pdf_document* pdf, int count, int objects)
    : doc_(doc), pdf_(pdf), count_(std::max(count, 0)), objects_(std::max(objects, 0)) {
    if (!pdf_) return;
    visited_.assign(std::size_t(objects_) + 1, false);
    if (pdf_obj* root = page_tree_root(ctx, pdf_)) pending_.push_back(root);
}

PageSizes::~PageSizes() {
    fz_context* ctx = context();
    for (pdf_obj* node : pending_) pdf_drop_obj(ctx, node);
}

void PageSizes::add(const fz_rect& r, bool readable) {
    const bool ok = readable && usable(r);
    bounds_.push_back(ok ? r : stand_in_bounds);
    broken_.push_back(!ok);
}

void PageSizes::read_through(int index) {
    index = std::min(index, count_ - 1);
    while (known() <= index) step();
}

void PageSizes::step() {
    // The context of the thread reading now: a document can be opened on one thread and read on
    // another.
    fz_context* ctx = context();
    if (!pdf_) {
        fz_rect r = fz_empty_rect;
        const bool readable = bound_page(ctx, doc_, known(), &r);
        add(r, readable);
        return;
    }
    const int before = known();
    while (known() == before) {
        if (walk_over_ || pending_.empty()) {
            // The tree holds fewer pages than the file states: the rest cannot be shown.
            walk_over_ = true;
            add(stand_in_bounds, false);
            return;
        }
        pdf_obj* node = pending_.back();
        pending_.pop_back();
        const int number = pdf_to_num(ctx, node);
        bool seen = false;
        if (number > 0) {
            // A number the file cannot hold names an object that is not there.
            if (std::size_t(number) >= visited_.size()) {
                pdf_drop_obj(ctx, node);
                add(stand_in_bounds, false);
                continue;
            }
            seen = visited_[std::size_t(number)];
            visited_[std::size_t(number)] = true;
        }
        bool is_page = false;
        fz_rect bounds = fz_empty_rect;
        pdf_obj* list = nullptr;
        int kid_count = 0;
        if (seen) {
            // Visited before: the tree loops back here, and the node stands for nothing more.
        } else if (!read_tree_node(ctx, node, &is_page, &bounds, &list, &kid_count)) {
            add(stand_in_bounds, false);  // an unreadable node stands for one broken page
        } else if (is_page) {
            add(bounds, true);
        } else {
            // Kids go on the stack last first, so that the first kid is taken next. An array cannot
            // name more pages than the file has objects.
            std::vector<pdf_obj*> kids(std::size_t(std::clamp(kid_count, 0, objects_)), nullptr);
            const bool read = read_kids(ctx, list, &kids);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
                if (!*it) continue;
                if (read) pending_.push_back(*it);
                else pdf_drop_obj(ctx, *it);
            }
        }
        pdf_drop_obj(ctx, node);
    }
}

}  // namespace tallimar::pdf
