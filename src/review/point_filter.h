#pragma once

#include <QString>

#include "review/document_points.h"

namespace tallimar {

// Text folded for matching: lower case, accents and other combining marks dropped ("Flänsch" and
// "FLANSCH" fold alike).
QString fold_for_matching(const QString& text);

// Whether the point's id, remark or response holds the typed text, ignoring case and accents. An
// empty or blank filter keeps every point.
bool point_matches(const DocumentPoint& point, const QString& filter);

// The first line of a text, for a one-line listing.
QString first_line(const QString& text);

}  // namespace tallimar
