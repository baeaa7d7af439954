#pragma once

#include <QRectF>
#include <QString>
#include <vector>

#include "review/line_match.h"
#include "revision/revision_text.h"

namespace tallimar {

namespace pdf {
class Document;
}

enum class ChangeKind { Added, Removed, Changed };

// A line of text that differs between two revisions of a document.
struct LineChange {
    ChangeKind kind = ChangeKind::Added;
    // The new page it is on; for a removed line the page its old page went to.
    int new_page = 0;
    // Its place there (displayed page units); for a removed line its place on the old page.
    QRectF bounds;
    int old_page = -1;     // -1 for an added line
    QString old_text;      // empty for an added line
    QString new_text;      // empty for a removed line
    TextRanges old_words;  // the words of each text the other does not have
    TextRanges new_words;
    // Where new_words stand on the new page, roughly; the whole line where words were only taken out.
    std::vector<QRectF> word_boxes;
};

struct RevisionChanges {
    // In the new revision's order: by page, then from the top; a removed line where it stood.
    std::vector<LineChange> lines;
    // New pages none of whose text the old revision held (inserted pages), ascending.
    std::vector<int> new_pages;
};

// The lines added, removed and changed from old_text to new_text. A line that stands in both, on
// whatever page, is no change, so neither are pages that only moved; running headers and footers
// are left out, as their page numbers change whenever pages move. A removed line and an added one
// near the same place whose wordings are close (close_match_threshold) make one changed line.
RevisionChanges compare_revisions(const RevisionText& old_text, const RevisionText& new_text);

// The changed words of changed lines found on their pages of new_doc (the new revision), where
// character_box only guesses their place: each changed word's boxes on the page that lie in its
// line. A word not found keeps its guessed box.
void place_changed_words(RevisionChanges& changes, const pdf::Document& new_doc);

// The rough boxes of a line's characters [begin, end): the line's box cut in proportion to the
// characters, along its longer side.
QRectF character_box(const QRectF& line, int length, int begin, int end);

}  // namespace tallimar
