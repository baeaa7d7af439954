#include "review/point_merge.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "review/comment_store.h"
#include "review/customer_response.h"
#include "review/point_author.h"

namespace tallimar {

namespace {

// A member's value on one side, or null where that side lacks it.
using Value = const Json*;

bool same(Value a, Value b) { return a && b ? *a == *b : a == b; }

enum class Pick { Theirs, Mine, Clash };

// The three rules of a three-way merge for one value.
Pick three_way(Value base, Value theirs, Value mine) {
    if (same(theirs, mine)) return Pick::Theirs;
    if (same(theirs, base)) return Pick::Mine;
    if (same(mine, base)) return Pick::Theirs;
    return Pick::Clash;
}

bool is_object(Value value) { return value && value->is_object(); }

// The members of an object by key: a lookup in an insertion-ordered object passes over its keys
// one by one, which a store of a thousand pages would do a thousand times. Anything but an object
// has no members.
class Members {
public:
    explicit Members(Value object) {
        if (!is_object(object)) return;
        object_ = &object->get_ref<const Json::object_t&>();
        by_key_.reserve(object_->size());
        for (const auto& [key, value] : *object_) by_key_.emplace(key, &value);
    }
    Value find(std::string_view key) const {
        const auto it = by_key_.find(key);
        return it == by_key_.end() ? nullptr : it->second;
    }
    const Json::object_t* object() const { return object_; }

private:
    const Json::object_t* object_ = nullptr;
    std::unordered_map<std::string_view, Value> by_key_;
};

// The keys of theirs in their order, then those that only mine has, in mine's order.
std::vector<std::string_view> keys_in_merged_order(const Members& theirs, const Members& mine) {
    std::vector<std::string_view> keys;
    if (theirs.object())
        for (const auto& member : *theirs.object()) keys.emplace_back(member.first);
    if (mine.object())
        for (const auto& member : *mine.object())
            if (!theirs.find(member.first)) keys.emplace_back(member.first);
    return keys;
}

// Appends a member whose key the object cannot hold yet, without the lookup that inserting makes.
void append(Json& object, std::string_view key, const Json& value) {
    object.get_ref<Json::object_t&>().emplace_back(std::string(key), value);
}

// The page index of a page key as the program writes it ("0", "12"); nothing for any other key.
std::optional<int> page_index_of(std::string_view key) {
    if (key.empty() || (key.size() > 1 && key.front() == '0')) return std::nullopt;
    int index = -1;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
    // The page number (index + 1) must fit as well.
    if (error != std::errc() || end != key.data() + key.size() || index < 0 ||
        index == std::numeric_limits<int>::max())
        return std::nullopt;
    return index;
}

bool is_author_key(std::string_view key) {
    return key == author_key::created_by || key == author_key::created_at || key == author_key::edited_by ||
           key == author_key::edited_at;
}

// Whether theirs' time under a key is the later one; a side without a time never is.
bool theirs_later(const Json& theirs, const Json& mine, QString (*time)(const Json&)) {
    const QString theirs_time = time(theirs);
    const QString mine_time = time(mine);
    return !theirs_time.isEmpty() && !mine_time.isEmpty() && theirs_time > mine_time;
}

struct RecordMerge {
    Json record = Json::object();
    std::vector<std::string> clashes;  // the keys that kept mine's value over a different change of theirs
    bool brings_theirs = false;        // whether theirs changed a key (other than an author key) mine had not
};

// Key by key, for a record that both sides changed. A base that is no record counts as empty.
RecordMerge merge_records(Value base, const Json& theirs, const Json& mine) {
    const Members base_keys(base), theirs_keys(&theirs), mine_keys(&mine);
    const bool authors_from_theirs = theirs_later(theirs, mine, &edited_at);
    RecordMerge merge;
    for (const std::string_view key : keys_in_merged_order(theirs_keys, mine_keys)) {
        const Value b = base_keys.find(key), t = theirs_keys.find(key), m = mine_keys.find(key);
        Value kept = m;
        if (is_author_key(key)) {
            if (authors_from_theirs) kept = t;
        } else {
            if (!same(b, t) && !same(t, m)) merge.brings_theirs = true;
            switch (three_way(b, t, m)) {
                case Pick::Theirs:
                    kept = t;
                    break;
                case Pick::Mine:
                    break;
                case Pick::Clash:
                    merge.clashes.emplace_back(key);
                    break;
            }
        }
        if (kept) append(merge.record, key, *kept);
    }
    return merge;
}

void replace_text(Json& record, const char* key, const QString& text) {
    if (!record.is_object()) record = Json::object();
    record[key] = text.toStdString();
}

// Merges the points of one page into merged_page (an empty object), noting what happened in
// outcome. A page that is no object on one side counts as empty there.
class PageMerge {
public:
    PageMerge(MergeOutcome& outcome, std::string_view page_key, int page_index,
              const QString& document_file_name)
        : outcome_(outcome),
          page_key_(page_key),
          page_index_(page_index),
          document_file_name_(document_file_name) {}

    Json merge(Value base, Value theirs, Value mine) {
        Json page = Json::object();
        const Members base_points(base), theirs_points(theirs), mine_points(mine);
        // Both sides made a point under the same id: the one that moves goes to the end of the page
        // once every other point stands, so that its new id is free among all of them.
        struct Move {
            std::string old_id;
            Json record;
            bool was_mine;
        };
        std::vector<Move> moves;

        for (const std::string_view id : keys_in_merged_order(theirs_points, mine_points)) {
            const Value b = base_points.find(id), t = theirs_points.find(id), m = mine_points.find(id);
            const Pick pick = three_way(b, t, m);
            if (pick != Pick::Clash) {
                const Value kept = pick == Pick::Theirs ? t : m;
                if (kept) append(page, id, *kept);
                // Theirs' change (not a deletion) that mine does not hold already.
                if (pick == Pick::Theirs && is_object(t) && !same(t, m)) note(outcome_.incoming, id);
                continue;
            }
            // Each side changed the point its own way.
            if (!t || !m) {
                const Value changed = t ? t : m;
                if (changed->is_object()) {
                    append(page, id, *changed);
                    note(outcome_.kept_over_delete, id);
                    if (t) note(outcome_.incoming, id);
                } else if (m) {
                    append(page, id, *m);
                }
                continue;
            }
            if (!t->is_object() || !m->is_object()) {
                append(page, id, *m);
                continue;
            }
            if (!b) {
                const bool mine_moves = !theirs_later(*t, *m, &created_at);
                append(page, id, mine_moves ? *t : *m);
                if (mine_moves) note(outcome_.incoming, id);
                moves.push_back({std::string(id), mine_moves ? *m : *t, mine_moves});
                continue;
            }
            RecordMerge record = merge_records(b, *t, *m);
            if (!record.clashes.empty())
                outcome_.conflicts.push_back(
                    {page_key_, std::string(id), *b, *t, *m, std::move(record.clashes)});
            else if (record.brings_theirs)
                note(outcome_.incoming, id);
            append(page, id, record.record);
        }

        for (Move& move : moves) {
            const QString new_id = CommentStore::next_point_id(&page, page_index_);
            follow_header(move.record, QString::fromStdString(move.old_id), new_id);
            append(page, new_id.toStdString(), move.record);
            outcome_.renumbered.push_back({page_key_, move.old_id, new_id.toStdString(), move.was_mine});
            if (!move.was_mine) note(outcome_.incoming, new_id.toStdString());
        }
        return page;
    }

private:
    void note(std::vector<PointRef>& list, std::string_view id) const {
        list.push_back({page_key_, std::string(id)});
    }

    // A response that starts with the comment dialog's header names the point's id in it.
    void follow_header(Json& record, const QString& old_id, const QString& new_id) const {
        const auto it = record.find("response");
        if (it == record.end() || !it->is_string()) return;
        const QString response = QString::fromStdString(it->get<std::string>());
        const QString old_header = response_header(document_file_name_, page_index_ + 1, old_id);
        if (!response.startsWith(old_header)) return;
        *it =
            (response_header(document_file_name_, page_index_ + 1, new_id) + response.mid(old_header.size()))
                .toStdString();
    }

    MergeOutcome& outcome_;
    std::string page_key_;
    int page_index_;
    const QString& document_file_name_;
};

}  // namespace

MergeOutcome merge_comment_stores(const Json& base, const Json& theirs, const Json& mine,
                                  const QString& document_file_name) {
    MergeOutcome outcome;
    if (!theirs.is_object() || !mine.is_object()) {
        outcome.merged = three_way(&base, &theirs, &mine) == Pick::Theirs ? theirs : mine;
        return outcome;
    }
    outcome.merged = Json::object();
    const Members base_pages(&base), theirs_pages(&theirs), mine_pages(&mine);
    for (const std::string_view key : keys_in_merged_order(theirs_pages, mine_pages)) {
        const Value b = base_pages.find(key), t = theirs_pages.find(key), m = mine_pages.find(key);
        const std::optional<int> page_index = page_index_of(key);
        const bool pages = page_index && (!t || t->is_object()) && (!m || m->is_object());
        if (!pages) {
            const Pick pick = three_way(b, t, m);
            const Value kept = pick == Pick::Theirs ? t : m;
            if (kept) append(outcome.merged, key, *kept);
            continue;
        }
        // A page object that one side removed and the other left as it was is gone; otherwise its
        // points are merged one by one, and a side without the page has none of them.
        if ((!t && same(m, b)) || (!m && same(t, b))) continue;
        PageMerge page(outcome, key, *page_index, document_file_name);
        append(outcome.merged, key, page.merge(b, t, m));
    }
    return outcome;
}

Json resolved_record(const MergeConflict& conflict, MergeSide side) {
    Json record = merge_records(&conflict.base, conflict.theirs, conflict.mine).record;
    if (side == MergeSide::Mine) return record;
    const Members theirs(&conflict.theirs);
    for (const std::string& key : conflict.keys) {
        if (const Value value = theirs.find(key))
            record[key] = *value;
        else
            record.erase(key);
    }
    return record;
}

Json combined_record(const MergeConflict& conflict, const QString& internal, const QString& response) {
    Json record = resolved_record(conflict, MergeSide::Mine);
    replace_text(record, "internal", internal);
    replace_text(record, "response", response);
    return record;
}

}  // namespace tallimar
