/*
 * Times MuPDF as it opens a file and renders pages one at a time to RGB pixmaps. The context lasts
 * from constructor to destructor, while the document inside it can be closed and reopened; the
 * render methods use whichever one is open. Page work goes through render_page, which releases
 * what it loads before the next page starts. MuPDF reports errors by long jump, so guarded blocks
 * only set a flag, and the C++ exception is thrown after the block has ended.
 */
#include "mupdf_floor.h"

#include <mupdf/fitz.h>
#include <QFile>
#include <chrono>
#include <stdexcept>
#include <string>

namespace tallimar::bench {

struct MupdfFloor::Impl {
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
};

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Renders one page and drops the pixmap; returns its pixel count.
double render_page(fz_context* ctx, fz_document* doc, int index, double zoom, int rotation) {
    fz_page* page = nullptr;
    fz_pixmap* pixmap = nullptr;
    double pixels = 0;
    bool failed = false;
    // Without fz_var, values changed inside fz_try could be stale after a long jump, and the
    // cleanup below would drop the wrong pointers. Both drop calls accept null, so a page that
    // fails to load needs no special case.
    fz_var(page);
    fz_var(pixmap);
    fz_var(pixels);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        const fz_matrix ctm = fz_pre_rotate(fz_scale(float(zoom), float(zoom)), float(rotation));
        pixmap = fz_new_pixmap_from_page(ctx, page, ctm, fz_device_rgb(ctx), 0);
        // Multiplied as double so that a large zoom cannot overflow int. A 595 x 842 point page at
        // zoom 2 gives 1190 x 1684 = 2003960.
        pixels = double(pixmap->w) * pixmap->h;
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) throw std::runtime_error("MuPDF cannot render page " + std::to_string(index + 1));
    return pixels;
}

}  // namespace

MupdfFloor::MupdfFloor(const QString& path) : path_(path), impl_(new Impl) {
    impl_->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!impl_->ctx) throw std::runtime_error("cannot create a MuPDF context");
    fz_set_warning_callback(
        impl_->ctx, [](void*, const char*) {}, nullptr);
    bool failed = false;
    fz_try(impl_->ctx) { fz_register_document_handlers(impl_->ctx); }
    fz_catch(impl_->ctx) { failed = true; }
    if (failed) throw std::runtime_error("cannot register MuPDF's document handlers");
    open();
}

MupdfFloor::~MupdfFloor() {
    close();
    fz_drop_context(impl_->ctx);
    delete impl_;
}

void MupdfFloor::open() {
    const QByteArray file = QFile::encodeName(path_);
    fz_context* ctx = impl_->ctx;
    fz_document* doc = nullptr;
    bool failed = false;
    fz_var(doc);
    fz_try(ctx) {
        doc = fz_open_document(ctx, file.constData());
        fz_count_pages(ctx, doc);
    }
    fz_catch(ctx) { failed = true; }
    // Stored before the throw, because a document can open and still fail the page count; a later
    // close() then has it to drop.
    impl_->doc = doc;
    if (failed) throw std::runtime_error("MuPDF cannot open " + path_.toStdString());
}

void MupdfFloor::close() {
    fz_drop_document(impl_->ctx, impl_->doc);
    impl_->doc = nullptr;
}

double MupdfFloor::open_and_render(const std::vector<int>& pages, double zoom, int rotation) {
    close();
    // Cached resources outlive the document in the context's store, so they are evicted too. Both
    // steps come before the clock starts and are not part of the result.
    fz_empty_store(impl_->ctx);
    const auto start = std::chrono::steady_clock::now();
    open();
    for (const int i : pages) render_page(impl_->ctx, impl_->doc, i, zoom, rotation);
    return seconds_since(start);
}

double MupdfFloor::render(const std::vector<int>& pages, double zoom, int rotation) {
    const auto start = std::chrono::steady_clock::now();
    for (const int i : pages) render_page(impl_->ctx, impl_->doc, i, zoom, rotation);
    return seconds_since(start);
}

double MupdfFloor::render_all(double zoom, double* pixels) {
    int count = 0;
    bool failed = false;
    fz_var(count);
    fz_try(impl_->ctx) { count = fz_count_pages(impl_->ctx, impl_->doc); }
    fz_catch(impl_->ctx) { failed = true; }
    if (failed) throw std::runtime_error("MuPDF cannot count pages");
    *pixels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) *pixels += render_page(impl_->ctx, impl_->doc, i, zoom, 0);
    return seconds_since(start);
}

}  // namespace tallimar::bench
