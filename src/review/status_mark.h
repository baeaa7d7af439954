#pragma once

#include "review/point_status.h"
#include "view/dot_mark.h"

namespace tallimar {

// How a point of the status is drawn: its dot's mark, and with it its colour.
inline DotMark dot_mark(PointStatus status) {
    switch (status) {
        case PointStatus::Open:
            return DotMark::Open;
        case PointStatus::Accepted:
            return DotMark::Accepted;
        case PointStatus::Rejected:
            return DotMark::Rejected;
        case PointStatus::Clarify:
            return DotMark::Clarify;
        case PointStatus::Closed:
            return DotMark::Closed;
    }
    return DotMark::Open;
}

}  // namespace tallimar
