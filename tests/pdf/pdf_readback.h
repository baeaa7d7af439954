#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

// Reading written PDFs back with MuPDF, for the tests of the report writer and the page marker.
namespace tallimar::test {

// One line of extracted text with the baseline origin of its first character, in displayed page
// units (top-left origin, y down), the box of its glyphs (each as wide as its advance), the direction
// of its baseline, and its first character's font.
struct TextLine {
    int page = 0;
    QString text;
    QPointF origin;
    QRectF bounds;
    QPointF direction;
    QString font;
    double size = 0;
};

struct FontObject {
    QString subtype;  // Type1, Type0, TrueType ...
    QString base_font;
    QString encoding;  // a name, or empty
    bool embedded = false;
};

struct PdfSummary {
    int page_count = 0;
    std::vector<QSizeF> page_sizes;  // displayed, in page units
    QString title;
    QString producer;
    std::vector<TextLine> lines;
    std::vector<FontObject> fonts;
};

// Throws std::runtime_error when the file cannot be read.
PdfSummary read_pdf(const QString& path);

// The displayed page rendered at one pixel per page unit, RGB.
QImage render_pdf_page(const QString& path, int page_index);

}  // namespace tallimar::test
