#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tallimar::pdf {

enum class StandardFont { Helvetica, HelveticaBold, HelveticaOblique };

// A4 portrait, in points (1/72 inch): 21 x 29.7 cm.
inline constexpr double points_per_cm = 72.0 / 2.54;
inline constexpr double a4_width = 21.0 * points_per_cm;
inline constexpr double a4_height = 29.7 * points_per_cm;

// One single-line string on a report page, drawn in black. x and y place the left end of its
// baseline, in points from the page's bottom-left corner.
struct PageString {
    int page = 0;  // zero-based
    StandardFont font = StandardFont::Helvetica;
    double size = 10.0;
    double x = 0.0;
    double y = 0.0;
    QString text;
};

struct ReportPdf {
    QString title;  // document information
    int page_count = 1;
    std::vector<PageString> strings;
};

inline const QString report_producer = QStringLiteral("Tallimar E 2.02");

// The complete PDF file of a report: A4 portrait pages, compressed content, the title and the
// producer in the document information. A string that WinAnsi can encode is drawn in its standard
// font (Type 1, not embedded). Any other string is drawn at the same place and size in embedded
// Unicode fonts of the same style (Liberation Sans, Noto Sans CJK, DejaVu Sans for Arabic, MuPDF's
// Noto fonts for other scripts), shaped, right-to-left runs in visual order; each embedded font is a subset
// holding just the glyphs drawn, with a text map that gives the characters back. A character no font has is
// drawn as a box and logged as a warning. Throws PdfError.
QByteArray write_report_pdf(const ReportPdf& report);

// The advance width, in points, of text as write_report_pdf draws it in font at size: the glyphs it
// draws with their shaped advances, control characters left out as in drawing. Throws PdfError.
double text_width(StandardFont font, double size, const QString& text);

}  // namespace tallimar::pdf
