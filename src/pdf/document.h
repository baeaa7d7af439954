#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include <QSizeF>

#include "base/error.h"

namespace tallimar::pdf {

// A MuPDF failure, with MuPDF's message in plain words.
class PdfError : public Error {
public:
    using Error::Error;
};

// The most pixels one page image may have (120 MB as RGB, 160 MB as a screen pixmap). Desktop
// systems overcommit memory, so a larger render would not fail cleanly: it is refused before it
// starts.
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

    // RGB888 image of the page scaled by zoom and turned clockwise by rotation degrees, on white,
    // annotations drawn; its size is rendered_pixel_rect() of the page. Refuses images of more than
    // max_page_pixels.
    QImage render(int page_index, double zoom, int rotation) const;

    // The label printed on each page, from the document's /PageLabels ("iii", "A-4", "41"); the
    // page number counted from 1 where the document gives none. Never throws: a page-label tree
    // that cannot be read gives the page numbers.
    QStringList page_labels() const;

    // The lines of text on the page in MuPDF's reading order, each with the box of its glyphs in
    // displayed page units (own rotation applied, origin at the displayed top-left corner, y down).
    // A page without text (a scan) has none.
    struct TextLine {
        QString text;
        QRectF bounds;
    };
    std::vector<TextLine> text_lines(int page_index) const;

    struct Impl;

private:
    Document(QString path, std::unique_ptr<Impl> impl);
    QString path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallimar::pdf
