#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

#include "reports/report_layout.h"

// Compact rows for layout tables: "page font size x y text" with the font as R (Helvetica),
// B (Helvetica-Bold) or I (Helvetica-Oblique) and positions in millimetres.
namespace tallimar::test {

inline QString font_letter(pdf::StandardFont font) {
    switch (font) {
        case pdf::StandardFont::HelveticaBold:
            return "B";
        case pdf::StandardFont::HelveticaOblique:
            return "I";
        default:
            return "R";
    }
}

inline QStringList layout_rows(const ReportLayout& layout) {
    QStringList rows;
    for (const PlacedString& s : layout.strings)
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(s.page)
                    .arg(font_letter(s.font))
                    .arg(s.size)
                    .arg(s.x_mm)
                    .arg(s.y_mm)
                    .arg(s.text);
    return rows;
}

// The rows starting with prefix text (after the position columns).
inline QStringList rows_with_text(const ReportLayout& layout, const QString& prefix) {
    QStringList rows;
    for (const QString& row : layout_rows(layout))
        if (row.section(' ', 5).startsWith(prefix)) rows << row;
    return rows;
}

}  // namespace tallimar::test
