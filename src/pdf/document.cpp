#include "pdf/document.h"

#include <QFile>
#include <QFileInfo>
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

    ~Impl() { fz_drop_document(context(), doc); }
};

namespace {

QString file_name(const QString& path) { return QFileInfo(path).fileName(); }

[[noreturn]] void fail(const QString& what, const std::string& message) {
    throw PdfError((what + ": " + QString::fromStdString(message)).toStdString());
}

bool usable(const fz_rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
           r.x1 > r.x0 && r.y1 > r.y0;
}

}  // namespace

std::unique_ptr<Document> Document::open(const QString& path) {
    fz_context* ctx = context();
    const QByteArray file = QFile::encodeName(path);
    const QString name = file_name(path);
    auto impl = std::make_unique<Impl>();

    fz_document* doc = nullptr;
    int needs_password = 0;
    int count = 0;
    std::string message;
    bool failed = false;
    fz_var(doc);
    fz_var(needs_password);
    fz_var(count);
    fz_try(ctx) {
        doc = fz_open_document(ctx, file.constData());
        needs_password = fz_needs_password(ctx, doc);
        if (!needs_password) count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    impl->doc = doc;
    if (failed) fail("Cannot open \"" + name + "\"", message);
    if (needs_password)
        throw PdfError(("Cannot open \"" + name +
                        "\": the file is protected with a password, and password-protected PDF files "
                        "cannot be opened")
                           .toStdString());
    if (count <= 0) throw PdfError(("Cannot open \"" + name + "\": the document has no pages").toStdString());

    impl->bounds.resize(size_t(count));
    fz_rect* bounds = impl->bounds.data();
    fz_page* page = nullptr;
    pdf_document* tree = nullptr;  // a PDF whose page tree is held for the loop
    int index = 0;
    fz_var(tree);
    fz_var(bounds);
    fz_var(page);
    fz_var(index);
    fz_try(ctx) {
        // For a PDF the page tree and each page's boxes and /Rotate are read without loading the
        // page's annotations and links, which would cost more than the rest of opening together.
        pdf_document* pdf = pdf_document_from_fz_document(ctx, doc);
        if (pdf) {
            pdf_load_page_tree(ctx, pdf);
            tree = pdf;
        }
        for (index = 0; index < count; ++index) {
            if (pdf) {
                fz_rect mediabox;
                fz_matrix page_ctm;
                pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, pdf, index), &mediabox, &page_ctm);
                bounds[index] = fz_transform_rect(mediabox, page_ctm);
            } else {
                page = fz_load_page(ctx, doc, index);
                bounds[index] = fz_bound_page(ctx, page);
                fz_drop_page(ctx, page);
                page = nullptr;
            }
        }
    }
    fz_always(ctx) {
        if (tree) pdf_drop_page_tree(ctx, tree);
    }
    fz_catch(ctx) {
        fz_drop_page(ctx, page);
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) fail(QString("Cannot open \"%1\": page %2 cannot be read").arg(name).arg(index + 1), message);
    for (int i = 0; i < count; ++i)
        if (!usable(bounds[i]))
            throw PdfError(
                QString("Cannot open \"%1\": page %2 has no usable size").arg(name).arg(i + 1).toStdString());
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

    // The renderer draws straight into the image's rows, with the image's own row stride.
    QImage image = new_resident_image(QSize(rect.width(), rect.height()), QImage::Format_RGB888);
    if (image.isNull())
        throw PdfError(QString("Not enough memory to show page %1").arg(page_index + 1).toStdString());
    image.fill(Qt::white);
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
        pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), rect.width(), rect.height(), nullptr, 0,
                                         stride, samples);
        pixmap->x = rect.x0;
        pixmap->y = rect.y0;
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

}  // namespace tallimar::pdf
