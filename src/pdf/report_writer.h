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
// font (Type 1, not embedded); any other string in an embedded Unicode font of the same style at the
// same place and size, so no character is dropped. Throws PdfError.
QByteArray write_report_pdf(const ReportPdf& report);

// The advance width, in points, of text as write_report_pdf draws it in font at size: the same font
// for every character (standard or embedded), control characters left out as in drawing. Throws
// PdfError.
double text_width(StandardFont font, double size, const QString& text);

}  // namespace tallimar::pdf
