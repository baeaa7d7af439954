#include "pdf/document.h"

#include <mupdf/fitz.h>

namespace tallimar::pdf {

// Placeholder until the MuPDF wrapper lands: every call fails cleanly.
struct Document::Impl {};

std::unique_ptr<Document> Document::open(const QString&) { throw PdfError("PDF support is not built yet"); }
Document::Document(QString path, std::unique_ptr<Impl> impl)
    : path_(std::move(path)), impl_(std::move(impl)) {}
Document::~Document() = default;
int Document::page_count() const { return 0; }
QSizeF Document::page_size(int) const { throw PdfError("PDF support is not built yet"); }
QImage Document::render(int, double, int) const { throw PdfError("PDF support is not built yet"); }

}  // namespace tallimar::pdf
