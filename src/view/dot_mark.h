#pragma once

#include <QColor>

namespace tallimar {

// How a dot shows where its point stands with the customer: by its colour and, so that it reads in
// grey print too, by a sign of its own (a tick, a cross, a question mark; a closed point's dot is
// hollow).
enum class DotMark { Open, Accepted, Rejected, Clarify, Closed };

// The colour of a point of the mark: a dot's fill; for a closed point, whose dot is hollow, the grey
// that stands for it where a fill is drawn (a bar of statuses).
inline QColor dot_colour(DotMark mark) {
    switch (mark) {
        case DotMark::Open:
            return QColor(0xFF, 0x00, 0x00);
        case DotMark::Accepted:
            return QColor(0x43, 0xA0, 0x47);
        case DotMark::Rejected:
            return QColor(0x8E, 0x24, 0xAA);
        case DotMark::Clarify:
            return QColor(0xFB, 0x8C, 0x00);
        case DotMark::Closed:
            return QColor(0xBD, 0xBD, 0xBD);
    }
    return Qt::gray;
}

}  // namespace tallimar
