// Reading the words of pages that have no text of their own.
#include "pdf/ocr_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstring>

#include "pdf/context.h"
#include "pdf/document_impl.h"
#include "pdf/run_limit_impl.h"

namespace tallimar::pdf {

// Turns a page without text into words with boxes: MuPDF draws the page in gray and Tesseract
// reads the image. recognize_page chooses the zoom, Document::render_gray draws, and
// recognize_image runs the engine and divides its pixel boxes by that zoom to get page units. The
// engine is set up once, in the constructor, from the language files found on disk; later calls
// share it, so each run clears its results. A recognition that runs out of time or is interrupted
// still returns the words the engine yields, with timed_out_ set.
QString recognition_data_folder() {
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(prefix));
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

// English is required: without it the result is empty, which the constructor takes as unavailable.
// The others join when their files exist, so eng and fra alone give "eng+fra", the form Init
// expects.
QString recognition_languages() {
    const QDir data(recognition_data_folder());
    const auto has = [&](const char* language) {
        return QFileInfo(data.filePath(QString::fromLatin1(language) + ".traineddata")).isFile();
    };
    if (!has("eng")) return QString();
    QString languages = QStringLiteral("eng");
    for (const char* other : {"deu", "nld", "fra"})
        if (has(other)) languages += u'+' + QString::fromLatin1(other);
    return languages;
}

struct PageRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

PageRecognizer::PageRecognizer() : engine_(std::make_unique<Engine>()) {
    const QString languages = recognition_languages();
    if (languages.isEmpty() ||
        engine_->api.Init(recognition_data_folder().toLocal8Bit().constData(),
                          languages.toLatin1().constData(), tesseract::OEM_DEFAULT) != 0)
        throw RecognitionUnavailable(
            std::string("Scanned pages cannot be read: the English text recognition data is missing. Install "
                        "the package ") +
            recognition_package + ".");
    // The engine's own notes would go to standard error.
    engine_->api.SetVariable("debug_file", "/dev/null");
}

// Defined here because the unique_ptr can only delete Engine where its full type is known.
PageRecognizer::~PageRecognizer() = default;

namespace {

// Tesseract calls this while it works; returning true ends Recognize early.
bool cancel_when_interrupted(void* stop, int) { return static_cast<const RunLimit*>(stop)->interrupted(); }

}  // namespace

// A null image, as render_gray returns for a broken page, gives a page without lines rather than
// an error.
RecognizedPage PageRecognizer::recognize_image(const QImage& image, double pixels_per_unit,
                                               std::chrono::milliseconds time, const RunLimit* stop) {
    timed_out_ = false;
    RecognizedPage page;
    if (image.isNull() || pixels_per_unit <= 0) return page;
    const QImage gray = image.format() == QImage::Format_Grayscale8
                            ? image
                            : image.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // A page unit is 1/72 inch, so 2.5 pixels per unit are 180 dots per inch.
    api.SetSourceResolution(int(std::lround(pixels_per_unit * 72)));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int32_t(time.count()));
    if (stop) {
        monitor.cancel = &cancel_when_interrupted;
        monitor.cancel_this = const_cast<RunLimit*>(stop);
    }
    const int result = api.Recognize(&monitor);
    // Worked out before the result is judged, so that a run cut short is not reported as a
    // failure.
    timed_out_ = monitor.deadline_exceeded() || (stop && stop->interrupted());
    if (result != 0 && !timed_out_) {
        api.Clear();
        throw PdfError("The text of the page could not be recognized");
    }
    // At 2.5 pixels per unit, a box from x 250 to 500 becomes left 100, width 100.
    const auto to_page = [&](int x0, int y0, int x1, int y1) {
        return QRectF(x0 / pixels_per_unit, y0 / pixels_per_unit, (x1 - x0) / pixels_per_unit,
                      (y1 - y0) / pixels_per_unit);
    };
    // The iterator reads the engine's own results, so the walk has to finish before Clear.
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_WORD)) continue;
            // The test for an empty list guarantees that back() below has a line to add to.
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || page.lines.empty()) {
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &x0, &y0, &x1, &y1);
                page.lines.push_back({to_page(x0, y0, x1, y1), {}});
            }
            // The caller owns the returned array, which must be freed with delete[].
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = text ? QString::fromUtf8(text.get()).trimmed() : QString();
            if (word.isEmpty()) continue;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            it->BoundingBox(tesseract::RIL_WORD, &x0, &y0, &x1, &y1);
            page.lines.back().words.push_back({word, to_page(x0, y0, x1, y1)});
        } while (it->Next(tesseract::RIL_WORD));
    }
    api.Clear();
    // A line is opened before its word proves to hold text, so one with only blank words is still
    // here.
    std::erase_if(page.lines, [](const RecognizedLine& line) { return line.words.empty(); });
    return page;
}

RecognizedPage PageRecognizer::recognize_page(const Document& document, int page_index,
                                              std::chrono::milliseconds time, const RunLimit* stop) {
    const QSizeF size = document.page_size(page_index);
    double zoom = dpi / 72.0;
    const double pixels = size.width() * size.height() * zoom * zoom;
    // Pixels grow with the square of the zoom: at four times the limit the zoom is multiplied by
    // 0.5 and then 0.99. The last factor leaves room for rounding to whole pixels.
    if (pixels > double(max_pixels)) zoom *= std::sqrt(double(max_pixels) / pixels) * 0.99;
    const QImage image = render_gray_page(document, page_index, zoom);
    return recognize_image(image, zoom, time, stop);
}

QImage Document::render_gray(int page_index, double zoom) const {
    if (page_index < 0 || page_index >= page_count())
        throw PdfError(QString("The document has no page %1").arg(page_index + 1).toStdString());
    const fz_rect& bounds = impl_->bounds(page_index);
    const double w = (bounds.x1 - bounds.x0) * zoom, h = (bounds.y1 - bounds.y0) * zoom;
    // Written as !(zoom > 0) so that NaN is refused too. The slack allows for edges rounded
    // outward: 12004 pixels for an image of 1000 by 2000.
    if (!(zoom > 0) || w * h > double(PageRecognizer::max_pixels) + 4 * (w + h + 1))
        throw PdfError(QString("Page %1 is too large to be recognized").arg(page_index + 1).toStdString());
    if (impl_->pages->broken(page_index)) return QImage();

    fz_context* ctx = context();
    fz_page* page = nullptr;
    fz_pixmap* pixmap = nullptr;
    bool failed = false;
    std::string message;
    // fz_try returns by longjmp on an error; fz_var keeps the values assigned inside it valid
    // afterwards.
    fz_var(page);
    fz_var(pixmap);
    fz_var(failed);
    fz_try(ctx) {
        page = fz_load_page(ctx, impl_->doc, page_index);
        // Without alpha, gray takes one byte a pixel, which the row copy below relies on.
        pixmap = fz_new_pixmap_from_page_contents(ctx, page, fz_scale(float(zoom), float(zoom)),
                                                  fz_device_gray(ctx), 0);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    // An interrupted run can end without a MuPDF error and leave a half-drawn page, which must not
    // pass for the whole one.
    if (!failed && current_run_interrupted()) {
        failed = true;
        message = "the rendering was cut short";
    }
    if (failed) {
        fz_drop_pixmap(ctx, pixmap);
        throw PdfError(QString("Cannot render page %1 for recognition: %2")
                           .arg(page_index + 1)
                           .arg(QString::fromStdString(message))
                           .toStdString());
    }
    // The pixmap begins at the page's displayed corner rounded outward, less than a pixel off it.
    const int pw = fz_pixmap_width(ctx, pixmap), ph = fz_pixmap_height(ctx, pixmap);
    QImage image(pw, ph, QImage::Format_Grayscale8);
    if (!image.isNull()) {
        const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
        const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
        // Copied row by row because the strides may differ: QImage pads rows to four bytes, so 101
        // pixels take 104.
        for (int y = 0; y < ph; ++y) std::memcpy(image.scanLine(y), samples + y * stride, std::size_t(pw));
    }
    fz_drop_pixmap(ctx, pixmap);
    return image;
}

QImage render_gray_page(const Document& document, int page_index, double zoom) {
    return document.render_gray(page_index, zoom);
}

}  // namespace tallimar::pdf
