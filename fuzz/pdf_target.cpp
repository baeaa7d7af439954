// Opening a PDF from any bytes, then the page sizes and a small render of the first pages. Every
// failure must come as a PdfError; what opens must give every page a usable size, refuse a page
// index out of range, and render an image of exactly the pixel size the view geometry predicts.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "pdf/document.h"
#include "pdf/pixel_rect.h"
#include "pdf/warnings.h"

using namespace tallimar;

namespace {

// Enough to reach the code of a page's content without spending a run on one huge image.
constexpr int pages_rendered = 2;
constexpr double longest_side_pixels = 200;

bool refuses_page(const pdf::Document& document, int page_index) {
    try {
        (void)document.page_size(page_index);
    } catch (const pdf::PdfError&) {
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Damaged files make MuPDF warn a lot; the fuzzer's output is for findings.
    static const bool quiet = [] {
        pdf::set_warning_handler([](const QString&) {});
        return true;
    }();
    (void)quiet;

    const QString path = fuzz::write_input("input.pdf", data, size);
    std::unique_ptr<pdf::Document> document;
    try {
        document = pdf::Document::open(path);
    } catch (const pdf::PdfError&) {
        return 0;
    }
    const int count = document->page_count();
    fuzz::require(count > 0, "an open document has pages");
    fuzz::require(refuses_page(*document, -1) && refuses_page(*document, count),
                  "a page index out of range is refused");

    // The input's size picks the turn, so the corpus covers all four.
    const int rotation = int(size % 4) * 90;
    for (int page = 0; page < std::min(count, pages_rendered); ++page) {
        const QSizeF page_size = document->page_size(page);
        fuzz::require(std::isfinite(page_size.width()) && std::isfinite(page_size.height()) &&
                          page_size.width() > 0 && page_size.height() > 0,
                      "every page has a usable size");
        const double zoom =
            std::min(0.25, longest_side_pixels / std::max(page_size.width(), page_size.height()));
        QImage image;
        try {
            image = document->render(page, zoom, rotation);
        } catch (const pdf::PdfError&) {
            continue;
        }
        const pdf::PixelRect expected =
            pdf::rendered_pixel_rect(page_size.width(), page_size.height(), zoom, rotation);
        fuzz::require(image.width() == expected.width() && image.height() == expected.height(),
                      "the image has the predicted size");
    }
    return 0;
}
