#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tallimar::pdf {

// One entry of a document's /PageLabels number tree: from first_page (zero-based) on, pages are
// labelled prefix + their number in style, counted from start.
struct PageLabelRange {
    int first_page = 0;
    char style = 0;  // 'D' decimal, 'R' / 'r' roman, 'A' / 'a' letters, 0 for the prefix alone
    QString prefix;
    long long start = 1;
};

// The label of each of page_count pages under ranges (in any order; a later entry for the same
// first page wins). Pages before the first range get their page number counted from 1. Numbers
// that a style cannot write sensibly (roman above 4999, letters above 26 x 100) are written in
// decimals.
QStringList page_labels_from_ranges(std::vector<PageLabelRange> ranges, int page_count);

}  // namespace tallimar::pdf
