#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "files/json.h"
#include "review/deleted_points.h"

namespace tallimar {

// Three-way merge of a comment file, point by point: what this window last read or wrote (base),
// the file on disk now (theirs) and the store in memory (mine).
//
// Points are paired by their key (review/point_key.h), not by their id, so a point that one side
// renumbered is still the same point. A record without a key is known by the key of base's record
// under the same page and id, else by its derived key: the keys that a window gives such records
// when it reads them.
//
// Pages are the top-level keys "0", "1" ... whose values are objects; points are the values of a
// page object that are objects (records). Everything else (an unknown top-level key, a page or
// point that holds a number) is merged as one whole value, and where both sides changed it
// differently mine is kept without a conflict: nothing of a point is at stake.
//
// The result follows theirs' order (pages, points, a record's keys); what only mine holds is
// appended as the program appends: a page object at the end of the store, a point at the end of
// its page, a key at the end of its record.

struct PointRef {
    std::string page_key;
    std::string id;
};

// The same point changed on both sides, differently.
struct MergeConflict {
    std::string page_key, id;
    Json base, theirs, mine;        // the three records (a base that is no record counts as an empty one)
    std::vector<std::string> keys;  // the keys whose values clash, in the merged record's order
};

// A point that both sides made under the same id: the later one moved to the next free id.
struct Renumbered {
    std::string page_key, old_id, new_id;
    bool was_mine;  // whether the point that moved is mine (else theirs')
};

// A point deleted by a colleague (a deletion that the record beside the file names).
struct MergedDeletion {
    std::string page_key, id;  // where it stood in base
    QString by;
};

struct MergeOutcome {
    // The store to keep; a conflict's point holds mine's values for its clashing keys.
    Json merged;
    std::vector<MergeConflict> conflicts;
    std::vector<Renumbered> renumbered;
    // Points that theirs added or changed and whose change stands in merged, named by their id in
    // merged (a point of theirs that moved is named by its new id). Left out: a change that mine
    // holds already (the same change on both sides), a conflict's point, a deletion.
    std::vector<PointRef> incoming;
    // Points deleted on one side and changed on the other: kept as changed.
    std::vector<PointRef> kept_over_delete;
    // Points of base that theirs lacks without a recorded deletion (a restored or rolled back file):
    // kept as mine holds them.
    std::vector<PointRef> missing_kept;
    // Points whose state in theirs is older than base's (by "edited_at"): kept as mine holds them.
    std::vector<PointRef> older_kept;
    // Points that theirs holds but that a recorded deletion removed: left out.
    std::vector<PointRef> deleted_left_out;
    // Deletions by colleagues that the merge took over.
    std::vector<MergedDeletion> deleted;
};

// Per point, with b/t/m its value in base/theirs/mine (or absent):
//  - t == m: t; t == b: m (mine changed or deleted it); m == b: t (theirs changed or deleted it).
//  - both changed it and both hold it: merged key by key by the same rules; keys with two different
//    new values (one of them may be a deletion of the key) clash and keep mine's value. The author
//    keys never clash: all four come from the side whose "edited_at" is later, mine unless both
//    sides have one and theirs' is later.
//  - changed on one side, deleted on the other: the changed one is kept.
//  - a point that theirs lacks is deleted only when deleted (the record beside the file) names its
//    key; otherwise it counts as unchanged in theirs. A point that theirs holds and base and mine do
//    not is left out when deleted names it (an older copy brings it back).
//  - theirs' change of a point whose "edited_at" is earlier than base's, or that superseded names,
//    is an older state of it, not a change: mine is kept.
//  - a point kept by both under different ids takes the id that changed (theirs' when both did).
//  - two points under one id (both sides made a point, each its own key): the one that does not
//    hold the id in theirs moves, unless it was made earlier by "created_at" (both sides having
//    one); the one that moves takes the next free id on its merged page and goes to the end of
//    the page; a response that begins with the comment dialog's header line for the old id gets the
//    header of the new id.
// document_file_name is the file name in that header.
// superseded says whether a record is a state of the point of key that this window saw replaced by
// a later one: theirs holding it is an older copy too.
using SupersededState = std::function<bool(const std::string& key, const Json& record)>;
MergeOutcome merge_comment_stores(const Json& base, const Json& theirs, const Json& mine,
                                  const QString& document_file_name, const DeletedPoints& deleted,
                                  const SupersededState& superseded = {});

enum class MergeSide { Mine, Theirs };

// The record a conflict ends with when the user keeps one side's values for the clashing keys; the
// keys that did not clash stay merged.
Json resolved_record(const MergeConflict& conflict, MergeSide side);

// The record a conflict ends with when the user writes a combined text: mine's values, with
// "internal" and "response" replaced.
Json combined_record(const MergeConflict& conflict, const QString& internal, const QString& response);

}  // namespace tallimar
