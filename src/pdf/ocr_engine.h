#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

#include "pdf/document.h"
#include "pdf/ocr_text.h"
#include "pdf/run_limit.h"

namespace tallimar::pdf {

// Recognition cannot start: the engine's language data is not installed. what() names the package
// that brings it.
class RecognitionUnavailable : public PdfError {
public:
    using PdfError::PdfError;
};

// The languages recognition reads, from what is installed: English always, German, Dutch and French
// when their data is there ("eng+deu+nld+fra"). Empty when English is missing.
QString recognition_languages();
// Where the engine's language data lies.
QString recognition_data_folder();
// The Debian package whose absence stops recognition.
inline constexpr char recognition_package[] = "tesseract-ocr-eng";

// Reads the words of page images, one page at a time, on the thread that made it. Not copyable.
class PageRecognizer {
public:
    // Throws RecognitionUnavailable when the language data is missing.
    PageRecognizer();
    ~PageRecognizer();
    PageRecognizer(const PageRecognizer&) = delete;
    PageRecognizer& operator=(const PageRecognizer&) = delete;

    // The resolution pages are read at, and the most pixels one page image may have: a poster-sized
    // page is read at less, so that one page never holds more than about 100 MB.
    static constexpr int dpi = 300;
    static constexpr qint64 max_pixels = 36'000'000;
    // How long one page may take; a page that takes longer gives the words found so far.
    static constexpr std::chrono::milliseconds page_time = std::chrono::seconds(60);

    // The words of a grayscale (or any) image; pixels_per_unit turns its pixels into page units
    // (the image's top-left corner being the page's). Ends early, with the words found so far, once
    // stop (when given) is interrupted. Throws PdfError when the engine fails.
    RecognizedPage recognize_image(const QImage& image, double pixels_per_unit,
                                   std::chrono::milliseconds time = page_time,
                                   const RunLimit* stop = nullptr);
    // The page of the document rendered in gray at dpi (less for a huge page) and read; on the
    // calling thread, which must have its MuPDF context for the document's (the asking thread's, or a
    // work thread's). Throws PdfError when the page cannot be rendered.
    RecognizedPage recognize_page(const Document& document, int page_index,
                                  std::chrono::milliseconds time = page_time, const RunLimit* stop = nullptr);
    // Whether the last page ran out of time or was stopped: its words are not all there.
    bool timed_out() const { return timed_out_; }

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    bool timed_out_ = false;
};

// The page as recognition reads it: gray, at zoom (page units to pixels), annotations left out.
// Refuses images of more than PageRecognizer::max_pixels.
QImage render_gray_page(const Document& document, int page_index, double zoom);

}  // namespace tallimar::pdf
