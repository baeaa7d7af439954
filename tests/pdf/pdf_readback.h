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

// One annotation as the file holds it; rectangles in the page's user space (/Rect as written).
struct AnnotationRecord {
    int page = 0;
    QString subtype;
    QString name;    // /NM
    QString author;  // /T
    QString contents;
    QString creation_date;
    QString modification_date;
    QRectF rect;
    int flags = 0;  // /F
    bool has_popup = false;
    bool popup_points_back = false;  // the popup's /Parent is this annotation
    QRectF popup_rect;
};

// Every annotation of every page, in page order and /Annots order (popups are read through their
// parents, not listed). Throws std::runtime_error when the file cannot be read.
std::vector<AnnotationRecord> read_annotations(const QString& path);

// The decoded bytes of each page's content streams, one entry per page.
std::vector<QByteArray> page_contents(const QString& path);

// The displayed page rendered at one pixel per page unit, RGB.
QImage render_pdf_page(const QString& path, int page_index);

}  // namespace tallimar::test
