#include "pdf/document.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include <mupdf/pdf.h>

#include "pdf/context.h"
#include "pdf/document_impl.h"
#include "pdf/image_memory.h"
#include "pdf/ocr_text.h"
#include "pdf/page_recording.h"
#include "pdf/pixel_rect.h"
#include "pdf/run_limit_impl.h"

namespace tallimar::pdf {

namespace {

QString file_name(const QString& path) { return QFileInfo(path).fileName(); }

[[noreturn]] void fail(const QString& what, const std::string& message) {
    throw PdfError((what + ": " + QString::fromStdString(message)).toStdString());
}

constexpr int pages_between_drops = 256;

void mark_loaded_objects(fz_context* ctx, pdf_document* pdf) {
    fz_try(ctx) { pdf_mark_xref(ctx, pdf); }
    fz_catch(ctx) {}
}

void drop_objects_loaded_since_mark(fz_context* ctx, pdf_document* pdf) {
    fz_try(ctx) { pdf_clear_xref_to_mark(ctx, pdf); }
    fz_catch(ctx) {}
}

// Why MuPDF could not open the file at path, in words for the user (MuPDF's own message speaks of
// objects and dictionaries, which tells the user nothing); damaged the words for a PDF that is
// damaged.
QString open_failure_in_words(const QString& path, const QString& damaged) {
    QFile file(path);
    if (!file.exists()) return QStringLiteral("the file does not exist");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
    // A PDF begins with "%PDF-"; readers accept it anywhere in the first kilobyte.
    const QByteArray head = file.read(1024);
    if (head.isEmpty()) return QStringLiteral("the file is empty");
    if (!head.contains("%PDF-")) return QStringLiteral("the file is not a PDF");
    return damaged;
}

// Why a file with no page was refused; what MuPDF found wrong with it goes to the error's detail.
QString no_pages_reason(const QString& path, bool repaired, const std::vector<std::string>& warnings) {
    if (!repaired && warnings.empty()) return QStringLiteral("the document has no pages");
    return open_failure_in_words(path, QStringLiteral("the file is damaged and no page could be recovered"));
}

// MuPDF's draw device paints a tiling pattern's tile once per step over the area it fills, without
// looking at its cookie: a step of a ten-thousandth of a point takes days. A step below half a
// pixel is widened here to the smallest whole multiple of itself that reaches half a pixel, which
// is still a period of the pattern: every pixel is covered as before, by fewer copies of the tile.
using BeginTile = int (*)(fz_context*, fz_device*, fz_rect, fz_rect, float, float, fz_matrix, int);
std::atomic<BeginTile> draw_begin_tile{nullptr};

float widened_step(float step, float device_x, float device_y) {
    constexpr float least = 0.5f;
    const float length = std::hypot(step * device_x, step * device_y);
    if (!(length > 0) || length >= least) return step;
    return step * std::ceil(least / length);
}

int begin_tile_of_half_a_pixel(fz_context* ctx, fz_device* device, fz_rect area, fz_rect view, float xstep,
                               float ystep, fz_matrix ctm, int id) {
    return draw_begin_tile.load()(ctx, device, area, view, widened_step(xstep, ctm.a, ctm.b),
                                  widened_step(ystep, ctm.c, ctm.d), ctm, id);
}

void widen_tiny_tile_steps(fz_device* device) {
    if (!device->begin_tile) return;
    draw_begin_tile = device->begin_tile;
    device->begin_tile = begin_tile_of_half_a_pixel;
}

}  // namespace

std::unique_ptr<Document> Document::open(const QString& path) {
    fz_context* ctx = context();
    const QByteArray file = QFile::encodeName(path);
    const QString name = file_name(path);
    const QString cannot_open = QStringLiteral("Cannot open \"%1\"").arg(name);
    // The user chose the file, so a link is followed; but a pipe or device of that name would make
    // MuPDF's open wait or read without end. isFile() is true for regular files only.
    if (const QFileInfo info(path); info.exists() && !info.isFile() && !info.isDir())
        throw PdfError(
            (cannot_open + ": it is not a regular file but a pipe, device or socket").toStdString());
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
    if (failed)
        throw PdfError((cannot_open + ": " +
                        open_failure_in_words(path, QStringLiteral("the file is damaged and cannot be read")))
                           .toStdString(),
                       message);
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
    if (count <= 0) {
        const std::vector<std::string> found = warnings.messages();
        throw PdfError((cannot_open + ": " + no_pages_reason(path, repaired, found)).toStdString(),
                       found.empty() ? std::string() : found.front());
    }

    // Only the first page is read now: the view needs its size at once, and the others' are read as
    // they are needed or while the window is idle.
    impl->pages = std::make_unique<PageSizes>(ctx, doc, pdf, count, objects);
    impl->pages->read_through(0);
    // What the first page needed stays loaded; what reading the other pages' sizes loads is let go
    // again (see read_page_sizes).
    if (pdf) mark_loaded_objects(ctx, pdf);
    return std::unique_ptr<Document>(new Document(path, std::move(impl)));
}

std::unique_ptr<Document> Document::open_converted(const QString& pdf_path, const QString& document_path) {
    std::unique_ptr<Document> document;
    try {
        document = open(pdf_path);
    } catch (const PdfError& error) {
        // The converted file's name means nothing to the user: the message names the document.
        QString message = QString::fromUtf8(error.what());
        message.replace(file_name(pdf_path), file_name(document_path));
        throw PdfError(message.toStdString(), error.detail());
    }
    document->pdf_path_ = document->path_;
    document->path_ = document_path;
    return document;
}

Document::Document(QString path, std::unique_ptr<Impl> impl)
    : path_(std::move(path)), impl_(std::move(impl)) {}
Document::~Document() = default;

int Document::page_count() const { return impl_->pages->count(); }

static void check_page_index(int page_index, int count) {
    if (page_index < 0 || page_index >= count)
        throw PdfError(QString("There is no page %1 in this document").arg(page_index + 1).toStdString());
}

fz_display_list* Document::Impl::kept_recording(int page_index) {
    for (auto it = recordings.begin(); it != recordings.end(); ++it) {
        if (it->first != page_index) continue;
        const auto kept = *it;
        recordings.erase(it);
        recordings.push_front(kept);
        return fz_keep_display_list(context(), kept.second);
    }
    return nullptr;
}

void Document::Impl::keep_recording(int page_index, fz_display_list* list) {
    try {
        recordings.emplace_front(page_index, list);
    } catch (const std::bad_alloc&) {
        return;  // not kept: the page is read again next time
    }
    fz_keep_display_list(context(), list);
    if (recordings.size() > kept_recordings) {
        fz_drop_display_list(context(), recordings.back().second);
        recordings.pop_back();
    }
}

const fz_rect& Document::Impl::bounds(int page_index) const {
    check_page_index(page_index, pages->count());
    pages->read_through(page_index);
    return pages->bounds(page_index);
}

static QSizeF size_of(const fz_rect& r) { return QSizeF(double(r.x1 - r.x0), double(r.y1 - r.y0)); }

QSizeF Document::page_size(int page_index) const { return size_of(impl_->bounds(page_index)); }

bool Document::page_size_known(int page_index) const { return page_index < impl_->pages->known(); }

int Document::page_sizes_known() const { return impl_->pages->known(); }

QSizeF Document::known_page_size(int page_index) const {
    check_page_index(page_index, page_count());
    return size_of(impl_->pages->bounds(page_size_known(page_index) ? page_index : 0));
}

int Document::read_page_sizes(int pages) {
    const int before = impl_->pages->known();
    if (pages > 0) impl_->pages->read_through(before + pages - 1);
    // The page objects read for their sizes are held nowhere else: MuPDF would keep every one of
    // them, and their object streams' other objects, parsed for as long as the document is open
    // (11 MB for a 1,158-page manual). They are let go every so many pages (each time costs a new
    // parse of the object stream being read) and at the end; a page shown later reads its own again.
    const int after = impl_->pages->known();
    if (after / pages_between_drops != before / pages_between_drops || after == page_count())
        if (pdf_document* pdf = pdf_document_from_fz_document(context(), impl_->doc))
            drop_objects_loaded_since_mark(context(), pdf);
    return impl_->pages->known();
}

QImage Document::render(int page_index, double zoom, int rotation) const {
    return record(page_index, zoom, rotation)->draw();
}

std::shared_ptr<const PageRecording> Document::record(int page_index, double zoom, int rotation) const {
    const fz_rect& b = impl_->bounds(page_index);
    if (impl_->pages->broken(page_index))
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

    fz_context* ctx = context();
    // The page's own top-left corner is the origin of page units, whatever its bounds say.
    const fz_matrix view = fz_pre_rotate(fz_scale(float(zoom), float(zoom)), float(rotation));
    const fz_matrix ctm = fz_concat(fz_translate(-b.x0, -b.y0), view);
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_device* device = nullptr;
    std::string message;
    bool failed = false;
    fz_var(page);
    fz_var(list);
    fz_var(device);
    list = impl_->kept_recording(page_index);
    const bool kept = list != nullptr;
    fz_try(ctx) {
        if (!kept) {
            page = fz_load_page(ctx, impl_->doc, page_index);
            list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
            device = fz_new_list_device(ctx, list);
            fz_run_page(ctx, page, device, fz_identity, current_cookie());
            fz_close_device(ctx, device);
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    // A run cut short leaves half a page in the list: it is neither shown nor kept.
    if (!failed && !kept && current_run_interrupted()) {
        failed = true;
        message = "the work on the page was cut short";
    }
    if (failed) {
        fz_drop_display_list(ctx, list);
        fail(QString("Cannot render page %1 of \"%2\"").arg(page_index + 1).arg(file_name(path_)), message);
    }
    if (!kept) impl_->keep_recording(page_index, list);
    return std::make_shared<PageRecording>(
        list, std::array<float, 6>{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f}, rect.x0, rect.y0, rect.width(),
        rect.height(), page_index, file_name(path_));
}

PageRecording::PageRecording(fz_display_list* list, std::array<float, 6> ctm, int x0, int y0, int width,
                             int height, int page_index, QString file_name)
    : list_(list),
      ctm_(ctm),
      x0_(x0),
      y0_(y0),
      width_(width),
      height_(height),
      page_index_(page_index),
      file_name_(std::move(file_name)) {}

PageRecording::~PageRecording() { fz_drop_display_list(context(), list_); }

KeptRecording::KeptRecording(fz_display_list* list, int page_index) : list_(list), page_index_(page_index) {}

KeptRecording::~KeptRecording() { fz_drop_display_list(context(), list_); }

std::vector<std::shared_ptr<const KeptRecording>> Document::kept_recordings() const {
    std::vector<std::shared_ptr<const KeptRecording>> kept;
    for (const auto& [page_index, list] : impl_->recordings) {
        fz_display_list* held = fz_keep_display_list(context(), list);
        try {
            kept.push_back(std::make_shared<KeptRecording>(held, page_index));
        } catch (const std::bad_alloc&) {
            fz_drop_display_list(context(), held);
            break;  // the rest are read again where they are drawn
        }
    }
    return kept;
}

void Document::keep(const KeptRecording& recording) {
    if (recording.page_index_ < 0 || recording.page_index_ >= page_count()) return;
    if (fz_display_list* own = impl_->kept_recording(recording.page_index_)) {
        fz_drop_display_list(context(), own);
        return;
    }
    impl_->keep_recording(recording.page_index_, recording.list_);
}

QImage PageRecording::draw() const {
    // The renderer draws straight into the image's rows, with the image's own row stride, in the
    // screen's own 32-bit layout: blue, green, red and an alpha that the white start keeps opaque.
    QImage image = new_resident_image(QSize(width_, height_), QImage::Format_RGB32);
    if (image.isNull())
        throw PdfError(QString("Not enough memory to show page %1").arg(page_index_ + 1).toStdString());
    unsigned char* samples = image.bits();
    const int stride = int(image.bytesPerLine());

    fz_context* ctx = context();
    const fz_matrix ctm = {ctm_[0], ctm_[1], ctm_[2], ctm_[3], ctm_[4], ctm_[5]};
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    std::string message;
    bool failed = false;
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        pixmap =
            fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width_, height_, nullptr, 1, stride, samples);
        pixmap->x = x0_;
        pixmap->y = y0_;
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        widen_tiny_tile_steps(device);
        fz_run_display_list(ctx, list_, device, ctm, fz_infinite_rect, current_cookie());
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (!failed && current_run_interrupted()) {
        failed = true;
        message = "the drawing was cut short";
    }
    if (failed)
        fail(QString("Cannot render page %1 of \"%2\"").arg(page_index_ + 1).arg(file_name_), message);
    return image;
}

std::vector<std::vector<QRectF>> Document::find_text(int page_index, const QString& needle) const {
    const fz_rect& b = impl_->bounds(page_index);
    std::vector<std::vector<QRectF>> found;
    if (impl_->pages->broken(page_index) || needle.trimmed().isEmpty()) return found;
    const QByteArray utf8 = needle.toUtf8();
    std::vector<fz_quad> quads(max_found_boxes);
    std::vector<int> starts(max_found_boxes);
    volatile int count = 0;
    std::string message;
    bool failed = false;
    fz_context* ctx = context();
    fz_stext_page* text = nullptr;
    volatile bool has_text = false;
    fz_var(text);
    fz_try(ctx) {
        text = impl_->read_text(page_index, nullptr);
        count =
            fz_search_stext_page(ctx, text, utf8.constData(), starts.data(), quads.data(), max_found_boxes);
        for (fz_stext_block* block = text->first_block; block && !has_text; block = block->next)
            has_text = block->type == FZ_STEXT_BLOCK_TEXT && block->u.t.first_line;
    }
    fz_always(ctx) { fz_drop_stext_page(ctx, text); }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (!failed && current_run_interrupted()) {
        failed = true;
        message = "the search was cut short";
    }
    if (failed)
        fail(QString("Cannot read the text of page %1 of \"%2\"").arg(page_index + 1).arg(file_name(path_)),
             message);
    for (int i = 0; i < count; ++i) {
        const fz_rect r = fz_rect_from_quad(quads[std::size_t(i)]);
        if (starts[std::size_t(i)] || found.empty()) found.emplace_back();
        found.back().push_back(
            QRectF(double(r.x0 - b.x0), double(r.y0 - b.y0), double(r.x1 - r.x0), double(r.y1 - r.y0)));
    }
    // A scan has no text of its own: its recognized words, once there are any, stand in for it.
    if (!has_text)
        if (const auto recognized = recognized_text(page_index))
            return find_in_recognized(*recognized, needle, max_found_boxes);
    return found;
}

}  // namespace tallimar::pdf
