#pragma once

#include <QString>
#include <vector>

#include "review/carried_point.h"
#include "review/comment_store.h"
#include "review/point_kind.h"
#include "review/point_status.h"

namespace tallimar {

// One review point as every export reads it: odd values in a record (a remark that is a number or
// null, a missing position) come out as the empty text or 0, the way the view and the comment
// dialog show them.
struct DocumentPoint {
    QString id;
    QString internal;  // as stored, not trimmed
    QString response;  // as stored, not trimmed
    double norm_x = 0.0;
    double norm_y = 0.0;
    // Where a point carried over from an earlier revision came from (see carried_point.h).
    CarryState carry = CarryState::None;
    QString previous_id;
    // False for a carried point not found in this revision and not placed yet: it has no dot and
    // the customer's outputs leave it out.
    bool placed = true;
    // Where it stands with the customer (see point_status.h).
    PointStatus status = PointStatus::Open;
    QString customer_reply;
    // Who made it and who changed it last, and when (see point_author.h); empty where unknown.
    QString created_by;
    QString created_at;
    QString edited_by;
    QString edited_at;
    // Its lasting key (see point_key.h); for a record written before keys, the key a window that
    // reads it gives it, so that every export names the point as the window does.
    QString key;
    // The earlier revision's file name, for a point carried over from it (see carried_point.h).
    QString previous_document;
    // Its exchange with the customer over the rounds, a line an entry (see point_thread.h).
    QString thread;
    // What it says of its clause (see point_kind.h).
    PointKind kind = PointKind::Comment;
};

struct PagePoints {
    int page_index = 0;  // zero-based
    std::vector<DocumentPoint> points;
};

// The points of the document's own pages: every page key that is the decimal text of a page index
// below page_count ("0", "1" ...; not "07", "-1" or "x") and holds a page object, in ascending page
// order, its points in store order. Whatever else the store holds is kept there and written back by
// the comment file, but names no page of this document, so no export shows it.
std::vector<PagePoints> document_points(const CommentStore& store, int page_count);
// The points of one page, in store order; none when the store has no object for it.
std::vector<DocumentPoint> page_points(const CommentStore& store, int page_index);

}  // namespace tallimar
