#pragma once

#include <QPointF>
#include <QString>
#include <vector>

#include "files/json.h"
#include "review/carried_point.h"
#include "review/comment_store.h"
#include "revision/revision_text.h"

namespace tallimar {

// How the pages of an earlier revision correspond to those of a later one: for every old page the
// new page most of its text went to, pages without text of their own following their neighbours.
std::vector<int> map_pages(const RevisionText& old_text, const RevisionText& new_text);

// One point of the earlier revision, and where it went.
struct CarriedPointOutcome {
    QString old_id;
    int old_page = 0;
    CarryState state = CarryState::NotFound;
    QString new_id;  // the id it has in the new file (a point not found has one too, on the page
                     // its old page went to)
    int new_page = 0;
    QPointF new_position;  // normalised, on the new page; not meaningful when not found
    QString old_text;      // the line it stood on
    QString new_text;      // the line it stands on now, when the wording changed
};

struct CarryOver {
    Json store;  // the new revision's comment file, pages "0" .. new page count - 1
    std::vector<CarriedPointOutcome> points;  // in the order of the old file
};

// Carries every point of the old store to the new revision. Each point's anchor is the text line
// under it, with the point's offset from the line (in the page's own, unturned coordinates). A line
// the new revision still holds is found there (the same copy of a repeated text); the old lines it
// no longer holds are matched one to one with the new lines the old one does not hold, by wording
// (close_match_threshold), clause, the lines next to them and place, near the page the old page went
// to before anywhere else: a new line takes only the old line it fits best, so a removed line's
// points never move onto a neighbour's new wording, and only points of one old line share a new
// one. A point lands at its offset from the line found: "carried" when the wording is the same,
// "text changed" when it is close; a point whose text is gone keeps its old values unplaced, "not
// found". A point not found in an earlier carry is looked for again by the text it stood on then.
// New ids come from the new pages, in the order of the old file; every record keeps its own keys
// (remarks, responses, whatever else) and gains the carry keys of carried_point.h, and a response
// that begins with the comment dialog's header line for its old document, page and id begins with
// the one for its new ones. previous_document and new_document are the two revisions' file names.
CarryOver carry_over(const RevisionText& old_text, const RevisionText& new_text, const Json& old_store,
                     const QString& previous_document, const QString& new_document);

}  // namespace tallimar
