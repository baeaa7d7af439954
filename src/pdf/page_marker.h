#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace tallimar::pdf {

// A review point to draw: its id and its position as fractions of the displayed page's width and
// height, from the displayed page's top-left corner.
struct PointMark {
    QString id;
    double norm_x = 0.0;
    double norm_y = 0.0;
};

// Marks per zero-based page index; indexes that name no page of the document are ignored.
using PageMarks = std::map<int, std::vector<PointMark>>;

inline constexpr double mark_radius = 10.0;
inline constexpr double mark_font_size = 8.0;

// Reads the PDF at source_path afresh and returns a complete copy of it with every mark drawn on top
// of its page: a red disc of radius mark_radius and the id in white, written as the report writer
// writes bold text (Helvetica-Bold for what WinAnsi covers), upright on the displayed page whatever
// the page's own rotation, at the top of the 20 x 20 box around the point; an id wider than the box
// is drawn smaller so that it fits. Throws PdfError.
QByteArray mark_pdf(const QString& source_path, const PageMarks& marks);

}  // namespace tallimar::pdf
