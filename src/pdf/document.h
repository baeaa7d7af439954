#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include <QRectF>
#include <QSizeF>
#include <vector>

#include "base/error.h"

namespace tallimar::pdf {

// A MuPDF failure, with MuPDF's message in plain words.
class PdfError : public Error {
public:
    using Error::Error;
};

// The most pixels one page image may have (160 MB at four bytes a pixel). Desktop systems
// overcommit memory, so a larger render would not fail cleanly: it is refused before it starts.
inline constexpr qint64 max_page_pixels = 40'000'000;

// An open document. Not copyable; owns its MuPDF objects. Every method throws PdfError on failure.
class Document {
public:
    // Opens and checks the whole document (page count, every page loadable with a usable size)
    // before returning, so a damaged file fails here and not half-way through a render. A document
    // that needs a password fails with a message saying so.
    static std::unique_ptr<Document> open(const QString& path);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const QString& path() const { return path_; }
    int page_count() const;

    // The page as displayed (own rotation applied), in page units (1/72 inch).
    QSizeF page_size(int page_index) const;

    // Opaque RGB32 image (the screen's own format) of the page scaled by zoom and turned clockwise
    // by rotation degrees, on white, annotations drawn; its size is rendered_pixel_rect() of the
    // page. Refuses images of more than max_page_pixels.
    QImage render(int page_index, double zoom, int rotation) const;

    // Where needle stands in the page's text, ignoring case: for each occurrence, in reading order,
    // the boxes of its pieces (one per line it spans), in page units with the origin at the
    // displayed page's top-left corner. A damaged page has none. At most max_found_boxes boxes.
    std::vector<std::vector<QRectF>> find_text(int page_index, const QString& needle) const;
    static constexpr int max_found_boxes = 1000;

    struct Impl;

private:
    Document(QString path, std::unique_ptr<Impl> impl);
    QString path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallimar::pdf
