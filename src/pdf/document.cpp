#include "pdf/document.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <vector>

#include <mupdf/pdf.h>

#include "pdf/context.h"
#include "pdf/image_memory.h"
#include "pdf/pixel_rect.h"

namespace tallimar::pdf {

struct Document::Impl {
    fz_document* doc = nullptr;
    // Page bounds as displayed, read once at open: every render needs every page's size.
    std::vector<fz_rect> bounds;
    // Pages whose size could not be read: they keep a stand-in size and are never rendered.
    std::vector<bool> broken;

    ~Impl() { fz_drop_document(context(), doc); }
};

namespace {

// The size given to a page whose own cannot be read, so that it still takes its place in the view.
constexpr fz_rect stand_in_bounds = {0, 0, 612, 792};

QString file_name(const QString& path) { return QFileInfo(path).fileName(); }

[[noreturn]] void fail(const QString& what, const std::string& message) {
    throw PdfError((what + ": " + QString::fromStdString(message)).toStdString());
}

bool usable(const fz_rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
           r.x1 > r.x0 && r.y1 > r.y0;
}

struct Pages {
    std::vector<fz_rect> bounds;
    std::vector<bool> broken;

    void add(const fz_rect& r, bool readable) {
        const bool ok = readable && usable(r);
        bounds.push_back(ok ? r : stand_in_bounds);
        broken.push_back(!ok);
    }
};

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

bool read_kids(fz_context* ctx, pdf_obj* list, pdf_obj** kids, int count) {
    bool failed = false;
    fz_try(ctx) {
        for (int i = 0; i < count; ++i) kids[i] = pdf_array_get(ctx, list, i);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

pdf_obj* page_tree_root(fz_context* ctx, pdf_document* pdf) {
    pdf_obj* root = nullptr;
    fz_var(root);
    fz_try(ctx) { root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages"); }
    fz_catch(ctx) { root = nullptr; }
    return root;
}

// The pages of a PDF in order, found by walking its page tree instead of trusting the counts it
// states: every object is visited at most once, so a tree that loops ends, and nothing is
// allocated for pages the file does not hold. Stops after max_pages.
Pages walk_page_tree(fz_context* ctx, pdf_document* pdf, int max_pages, int objects) {
    Pages pages;
    std::vector<bool> visited(std::size_t(std::max(objects, 0)) + 1, false);
    std::vector<pdf_obj*> pending;
    if (pdf_obj* root = page_tree_root(ctx, pdf)) pending.push_back(root);
    std::vector<pdf_obj*> kids;
    while (!pending.empty() && pages.bounds.size() < std::size_t(max_pages)) {
        pdf_obj* node = pending.back();
        pending.pop_back();
        const int number = pdf_to_num(ctx, node);
        if (number > 0) {
            // A number the file cannot hold names an object that is not there.
            if (std::size_t(number) >= visited.size()) {
                pages.add(stand_in_bounds, false);
                continue;
            }
            if (visited[std::size_t(number)]) continue;
            visited[std::size_t(number)] = true;
        }
        bool is_page = false;
        fz_rect bounds = fz_empty_rect;
        pdf_obj* list = nullptr;
        int count = 0;
        if (!read_tree_node(ctx, node, &is_page, &bounds, &list, &count)) {
            pages.add(stand_in_bounds, false);  // an unreadable node stands for one broken page
            continue;
        }
        if (is_page) {
            pages.add(bounds, true);
            continue;
        }
        // Kids go on the stack last first, so that the first kid is taken next. An array cannot
        // name more pages than the file has objects.
        kids.assign(std::size_t(std::clamp(count, 0, objects)), nullptr);
        if (!read_kids(ctx, list, kids.data(), int(kids.size()))) continue;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (*it) pending.push_back(*it);
    }
    return pages;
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

// Every page of a document that is not a PDF, loaded one by one.
Pages load_every_page(fz_context* ctx, fz_document* doc, int count) {
    Pages pages;
    for (int index = 0; index < count; ++index) {
        fz_rect bounds = fz_empty_rect;
        const bool readable = bound_page(ctx, doc, index, &bounds);
        pages.add(bounds, readable);
    }
    return pages;
}

// Why a file with no page was refused: what MuPDF found wrong with it when it did.
QString no_pages_reason(bool repaired, const std::vector<std::string>& warnings) {
    if (!repaired && warnings.empty()) return QStringLiteral("the document has no pages");
    QString reason = QStringLiteral("the file is damaged and no page could be recovered");
    if (!warnings.empty()) reason += QStringLiteral(" (%1)").arg(QString::fromStdString(warnings.front()));
    return reason;
}

}  // namespace

std::unique_ptr<Document> Document::open(const QString& path) {
    fz_context* ctx = context();
    const QByteArray file = QFile::encodeName(path);
    const QString name = file_name(path);
    const QString cannot_open = QStringLiteral("Cannot open \"%1\"").arg(name);
    auto impl = std::make_unique<Impl>();
    const WarningCapture warnings;

    fz_document* doc = nullptr;
    pdf_document* pdf = nullptr;
    int needs_password = 0;
    int count = 0;
    int objects = 0;
    int repaired = 0;
    std::string message;
    bool failed = false;
    fz_var(doc);
    fz_var(pdf);
    fz_var(needs_password);
    fz_var(count);
    fz_var(objects);
    fz_var(repaired);
    fz_try(ctx) {
        doc = fz_open_document(ctx, file.constData());
        needs_password = fz_needs_password(ctx, doc);
        pdf = pdf_document_from_fz_document(ctx, doc);
        if (!needs_password && pdf) {
            // The stated page count alone; the page map MuPDF would build from it is never made.
            count = pdf_count_pages(ctx, pdf);
            objects = pdf_xref_len(ctx, pdf);
            repaired = pdf_was_repaired(ctx, pdf);
        } else if (!needs_password) {
            count = fz_count_pages(ctx, doc);
        }
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    impl->doc = doc;
    if (failed) fail(cannot_open, message);
    if (needs_password)
        throw PdfError((cannot_open +
                        ": the file is protected with a password, and password-protected PDF files "
                        "cannot be opened")
                           .toStdString());
    // Every page is an object of its own, so a file cannot hold more pages than objects.
    if (pdf && count > objects)
        throw PdfError(QStringLiteral("%1: the file is damaged: it claims %2 pages but holds only %3 objects")
                           .arg(cannot_open)
                           .arg(count)
                           .arg(objects)
                           .toStdString());
    if (count <= 0)
        throw PdfError((cannot_open + ": " + no_pages_reason(repaired, warnings.messages())).toStdString());

    Pages pages = pdf ? walk_page_tree(ctx, pdf, count, objects) : load_every_page(ctx, doc, count);
    // A tree that holds fewer pages than it claims keeps the pages it has; one whose pages cannot
    // be found at all still opens, every page a placeholder.
    if (pages.bounds.empty())
        while (pages.bounds.size() < std::size_t(count)) pages.add(stand_in_bounds, false);
    impl->bounds = std::move(pages.bounds);
    impl->broken = std::move(pages.broken);
    return std::unique_ptr<Document>(new Document(path, std::move(impl)));
}

Document::Document(QString path, std::unique_ptr<Impl> impl)
    : path_(std::move(path)), impl_(std::move(impl)) {}
Document::~Document() = default;

int Document::page_count() const { return int(impl_->bounds.size()); }

static const fz_rect& checked_bounds(const std::vector<fz_rect>& bounds, int page_index) {
    if (page_index < 0 || size_t(page_index) >= bounds.size())
        throw PdfError(QString("There is no page %1 in this document").arg(page_index + 1).toStdString());
    return bounds[size_t(page_index)];
}

QSizeF Document::page_size(int page_index) const {
    const fz_rect& r = checked_bounds(impl_->bounds, page_index);
    return QSizeF(double(r.x1 - r.x0), double(r.y1 - r.y0));
}

QImage Document::render(int page_index, double zoom, int rotation) const {
    const fz_rect& b = checked_bounds(impl_->bounds, page_index);
    if (impl_->broken[std::size_t(page_index)])
        throw PdfError(QString("Page %1 of \"%2\" is damaged and cannot be shown")
                           .arg(page_index + 1)
                           .arg(file_name(path_))
                           .toStdString());
    if (!(std::isfinite(zoom) && zoom > 0) ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270))
        throw PdfError(
            QString("Cannot render at zoom %1 and rotation %2").arg(zoom).arg(rotation).toStdString());
    const QSizeF size = page_size(page_index);
    const PixelRect rect = rendered_pixel_rect(size.width(), size.height(), zoom, rotation);
    if (qint64(rect.width()) * rect.height() > max_page_pixels)
        throw PdfError(QString("Page %1 is too large to show at this zoom (%2 x %3 pixels)")
                           .arg(page_index + 1)
                           .arg(rect.width())
                           .arg(rect.height())
                           .toStdString());

    // The renderer draws straight into the image's rows, with the image's own row stride, in the
    // screen's own 32-bit layout: blue, green, red and an alpha that the white start keeps opaque.
    QImage image = new_resident_image(QSize(rect.width(), rect.height()), QImage::Format_RGB32);
    if (image.isNull())
        throw PdfError(QString("Not enough memory to show page %1").arg(page_index + 1).toStdString());
    unsigned char* samples = image.bits();
    const int stride = int(image.bytesPerLine());

    fz_context* ctx = context();
    // The page's own top-left corner is the origin of page units, whatever its bounds say.
    const fz_matrix view = fz_pre_rotate(fz_scale(float(zoom), float(zoom)), float(rotation));
    const fz_matrix ctm = fz_concat(fz_translate(-b.x0, -b.y0), view);
    fz_page* page = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    std::string message;
    bool failed = false;
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        page = fz_load_page(ctx, impl_->doc, page_index);
        pixmap = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), rect.width(), rect.height(), nullptr, 1,
                                         stride, samples);
        pixmap->x = rect.x0;
        pixmap->y = rect.y0;
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_page(ctx, page, device, ctm, nullptr);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed)
        fail(QString("Cannot render page %1 of \"%2\"").arg(page_index + 1).arg(file_name(path_)), message);
    return image;
}

std::vector<std::vector<QRectF>> Document::find_text(int page_index, const QString& needle) const {
    const fz_rect& b = checked_bounds(impl_->bounds, page_index);
    std::vector<std::vector<QRectF>> found;
    if (impl_->broken[std::size_t(page_index)] || needle.trimmed().isEmpty()) return found;
    const QByteArray utf8 = needle.toUtf8();
    std::vector<fz_quad> quads(max_found_boxes);
    std::vector<int> starts(max_found_boxes);
    volatile int count = 0;
    std::string message;
    bool failed = false;
    fz_context* ctx = context();
    fz_try(ctx) {
        count = fz_search_page_number(ctx, impl_->doc, page_index, utf8.constData(), starts.data(), quads.data(),
                                      max_found_boxes);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed)
        fail(QString("Cannot read the text of page %1 of \"%2\"").arg(page_index + 1).arg(file_name(path_)),
             message);
    for (int i = 0; i < count; ++i) {
        const fz_rect r = fz_rect_from_quad(quads[std::size_t(i)]);
        if (starts[std::size_t(i)] || found.empty()) found.emplace_back();
        found.back().push_back(QRectF(double(r.x0 - b.x0), double(r.y0 - b.y0), double(r.x1 - r.x0),
                                      double(r.y1 - r.y0)));
    }
    return found;
}

}  // namespace tallimar::pdf
