#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include <QSizeF>

#include "base/error.h"

namespace tallimar::pdf {

// A MuPDF failure, with MuPDF's message in plain words.
class PdfError : public Error {
public:
    using Error::Error;
};

// An open document. Move-only; owns its MuPDF objects. Every method throws PdfError on failure.
class Document {
public:
    // Opens and checks the whole document (page count, every page loadable) before returning, so a
    // damaged file fails here and not half-way through a render.
    static std::unique_ptr<Document> open(const QString& path);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const QString& path() const { return path_; }
    int page_count() const;

    // The page as displayed (own rotation applied), in page units (1/72 inch).
    QSizeF page_size(int page_index) const;

    // RGB888 image of the page scaled by zoom and turned clockwise by rotation degrees, on white,
    // annotations drawn; its size is rendered_pixel_rect() of the page.
    QImage render(int page_index, double zoom, int rotation) const;

    struct Impl;

private:
    Document(QString path, std::unique_ptr<Impl> impl);
    QString path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallimar::pdf
