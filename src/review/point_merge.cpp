#include "review/point_merge.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "review/comment_store.h"
#include "review/customer_response.h"
#include "review/point_author.h"
#include "review/point_key.h"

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
        // A point's key stays what it was: a side without it is an older program that dropped it.
        if (!kept && key == point_key_name::key) kept = m ? m : t;
        if (kept) append(merge.record, key, *kept);
    }
    return merge;
}

void replace_text(Json& record, const char* key, const QString& text) {
    if (!record.is_object()) record = Json::object();
    record[key] = text.toStdString();
}

// One page of one side: its points in their order, each known by its key.
class PagePoints {
public:
    struct Point {
        std::string_view id;
        Value value;
        std::string key;
    };

    // known: base's page, whose keys a record without one takes at the same id (null for base).
    PagePoints(Value page, std::string_view page_key, const PagePoints* known) {
        if (!is_object(page)) return;
        const auto& items = page->get_ref<const Json::object_t&>();
        points_.reserve(items.size());
        for (const auto& [id, value] : items) {
            std::string key;
            if (!value.is_object()) {
                // No record, nothing of a point: known by its id alone.
                key = "#" + id;
            } else if (std::string own = point_key_text(value); !own.empty()) {
                key = std::move(own);
            } else if (const Point* there = known ? known->at_id(id) : nullptr;
                       there && there->value->is_object()) {
                key = there->key;
            } else {
                key = derived_point_key(page_key, id, value).toStdString();
            }
            by_key_.emplace(key, points_.size());
            by_id_.emplace(id, points_.size());
            points_.push_back({id, &value, std::move(key)});
        }
    }

    const std::vector<Point>& points() const { return points_; }
    const Point* find(const std::string& key) const {
        const auto it = by_key_.find(key);
        return it == by_key_.end() ? nullptr : &points_[it->second];
    }
    const Point* at_id(std::string_view id) const {
        const auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : &points_[it->second];
    }

private:
    std::vector<Point> points_;
    std::unordered_map<std::string, std::size_t> by_key_;
    std::unordered_map<std::string_view, std::size_t> by_id_;
};

// The pages of one side, and the keys it holds on any page.
struct SidePages {
    std::unordered_map<std::string_view, PagePoints> pages;
    std::unordered_set<std::string> keys;

    const PagePoints* page(std::string_view key) const {
        const auto it = pages.find(key);
        return it == pages.end() ? nullptr : &it->second;
    }
};

SidePages side_pages(const Json& store, const SidePages* known) {
    SidePages side;
    if (!store.is_object()) return side;
    for (const auto& [page_key, page] : store.get_ref<const Json::object_t&>()) {
        if (!page_index_of(page_key) || !page.is_object()) continue;
        const PagePoints& points =
            side.pages.emplace(page_key, PagePoints(&page, page_key, known ? known->page(page_key) : nullptr))
                .first->second;
        for (const auto& point : points.points()) side.keys.insert(point.key);
    }
    return side;
}

// Merges the points of one page, noting what happened in outcome. A page that is no object on one
// side counts as empty there.
class PageMerge {
public:
    PageMerge(MergeOutcome& outcome, std::string_view page_key, int page_index,
              const QString& document_file_name, const SidePages& theirs_all, const SidePages& mine_all,
              const DeletedPoints& deleted, const SupersededState& superseded)
        : outcome_(outcome),
          page_key_(page_key),
          page_index_(page_index),
          document_file_name_(document_file_name),
          theirs_all_(theirs_all),
          mine_all_(mine_all),
          deleted_(deleted),
          superseded_(superseded) {}

    Json merge(const PagePoints* base, const PagePoints* theirs, const PagePoints* mine) {
        static const PagePoints none(nullptr, {}, nullptr);
        const PagePoints& b_page = base ? *base : none;
        const PagePoints& t_page = theirs ? *theirs : none;
        const PagePoints& m_page = mine ? *mine : none;

        // Each kept point, in theirs' order and then mine's, with the id it is to have.
        struct Kept {
            std::string key;
            std::string id;
            Json value;
            bool holds_id_in_theirs;  // theirs has it under that id
            QString made;             // its "created_at"
        };
        std::vector<Kept> kept;
        std::vector<std::string> order;
        std::unordered_set<std::string> listed;
        for (const auto* page : {&t_page, &m_page})
            for (const auto& point : page->points())
                if (listed.insert(point.key).second) order.push_back(point.key);
        // A point that only base had on this page is gone from both sides, or moved away, or missing
        // from theirs while mine deleted it: nothing of it stays here.

        // The notes name a point by its id in the merged page, known only once every id is settled.
        std::vector<std::pair<std::vector<PointRef>*, std::string>> notes;

        for (const std::string& key : order) {
            const PagePoints::Point* b = b_page.find(key);
            const PagePoints::Point* t = t_page.find(key);
            const PagePoints::Point* m = m_page.find(key);
            Value bv = b ? b->value : nullptr, tv = t ? t->value : nullptr, mv = m ? m->value : nullptr;
            std::string_view t_id = t ? t->id : std::string_view(), m_id = m ? m->id : std::string_view();
            const std::string_view b_id = b ? b->id : std::string_view();

            if (!t && b && !theirs_all_.keys.contains(key)) {
                if (const auto gone = deleted_.find(key); gone != deleted_.end()) {
                    if (m && same(mv, bv))
                        outcome_.deleted.push_back({page_key_, std::string(b_id), gone->second.by});
                } else {
                    // Lost from the file without anyone deleting it: theirs is taken to hold it as it was.
                    tv = bv;
                    t_id = b_id;
                    if (m) notes.emplace_back(&outcome_.missing_kept, key);
                }
            }
            if (t && !b && !m && !mine_all_.keys.contains(key) && deleted_.contains(key)) {
                outcome_.deleted_left_out.push_back({page_key_, std::string(t->id)});
                continue;
            }
            if (t && b && m && !same(tv, bv) && same(mv, bv) && is_object(tv) && is_object(bv)) {
                const QString theirs_time = edited_at(*tv), base_time = edited_at(*bv);
                if ((!theirs_time.isEmpty() && !base_time.isEmpty() && theirs_time < base_time) ||
                    (superseded_ && superseded_(key, *tv))) {
                    tv = bv;
                    t_id = b_id;
                    notes.emplace_back(&outcome_.older_kept, key);
                }
            }

            std::optional<Json> value;
            const Pick pick = three_way(bv, tv, mv);
            if (pick != Pick::Clash) {
                const Value chosen = pick == Pick::Theirs ? tv : mv;
                if (chosen) value = *chosen;
                // Theirs' change (not a deletion) that mine does not hold already.
                if (pick == Pick::Theirs && is_object(tv) && !same(tv, mv) && t)
                    notes.emplace_back(&outcome_.incoming, key);
            } else if (!tv || !mv) {
                // Each side changed the point its own way, one of them by deleting it.
                const Value changed = tv ? tv : mv;
                if (changed->is_object()) {
                    value = *changed;
                    notes.emplace_back(&outcome_.kept_over_delete, key);
                    if (tv) notes.emplace_back(&outcome_.incoming, key);
                } else if (mv) {
                    value = *mv;
                }
            } else if (!tv->is_object() || !mv->is_object()) {
                value = *mv;
            } else {
                RecordMerge record = merge_records(bv, *tv, *mv);
                if (!record.clashes.empty())
                    conflicts_.push_back({key,
                                          {page_key_, std::string(), bv ? *bv : Json::object(), *tv, *mv,
                                           std::move(record.clashes)}});
                else if (record.brings_theirs)
                    notes.emplace_back(&outcome_.incoming, key);
                value = std::move(record.record);
            }
            if (!value) continue;
            // A record that an older program wrote without the key keeps the key the point has.
            if (value->is_object() && point_key_text(*value).empty() &&
                !value->contains(point_key_name::key) &&
                ((bv && !point_key_text(*bv).empty()) || (mv && !point_key_text(*mv).empty())))
                (*value)[point_key_name::key] = key;

            // The id: the one that changed (a renumbering), theirs' when both did.
            std::string_view id = !tv ? m_id : !mv ? t_id : (t_id == m_id || t_id != b_id) ? t_id : m_id;
            if (id.empty()) id = t_id.empty() ? m_id : t_id;
            const QString made = value->is_object() ? created_at(*value) : QString();
            kept.push_back({key, std::string(id), std::move(*value), t && t->id == id, made});
        }

        // Two points under one id: the one that does not hold it in theirs moves, unless it was made
        // first.
        std::unordered_map<std::string, std::size_t> holder;
        std::vector<bool> moves(kept.size(), false);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const auto [it, first] = holder.emplace(kept[i].id, i);
            if (first) continue;
            Kept& other = kept[it->second];
            Kept& self = kept[i];
            // Which of the two stays: the theirs holder, unless the other was made earlier.
            Kept* theirs_one = self.holds_id_in_theirs ? &self : other.holds_id_in_theirs ? &other : nullptr;
            Kept* other_one = theirs_one == &self ? &other : &self;
            bool self_stays = false;
            if (theirs_one) {
                const bool other_first = !other_one->made.isEmpty() && !theirs_one->made.isEmpty() &&
                                         theirs_one->made > other_one->made;
                self_stays = (theirs_one == &self) != other_first;
            }
            if (self_stays) {
                moves[it->second] = true;
                it->second = i;
            } else {
                moves[i] = true;
            }
        }

        Json page = Json::object();
        std::unordered_map<std::string, std::string> final_id;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (moves[i]) continue;
            append(page, kept[i].id, kept[i].value);
            final_id[kept[i].key] = kept[i].id;
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!moves[i]) continue;
            Kept& move = kept[i];
            const QString new_id = CommentStore::next_point_id(&page, page_index_);
            follow_header(move.value, QString::fromStdString(move.id), new_id);
            append(page, new_id.toStdString(), move.value);
            final_id[move.key] = new_id.toStdString();
            const bool was_mine = !move.holds_id_in_theirs;
            outcome_.renumbered.push_back({page_key_, move.id, new_id.toStdString(), was_mine});
        }
        for (auto& [list, key] : notes)
            if (const auto it = final_id.find(key); it != final_id.end())
                list->push_back({page_key_, it->second});
        for (auto& [key, conflict] : conflicts_) {
            conflict.id = final_id[key];
            outcome_.conflicts.push_back(std::move(conflict));
        }
        return page;
    }

private:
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
    const SidePages& theirs_all_;
    const SidePages& mine_all_;
    const DeletedPoints& deleted_;
    const SupersededState& superseded_;
    std::vector<std::pair<std::string, MergeConflict>> conflicts_;
};

}  // namespace

MergeOutcome merge_comment_stores(const Json& base, const Json& theirs, const Json& mine,
                                  const QString& document_file_name, const DeletedPoints& deleted,
                                  const SupersededState& superseded) {
    MergeOutcome outcome;
    if (!theirs.is_object() || !mine.is_object()) {
        outcome.merged = three_way(&base, &theirs, &mine) == Pick::Theirs ? theirs : mine;
        return outcome;
    }
    outcome.merged = Json::object();
    const SidePages base_side = side_pages(base, nullptr);
    const SidePages theirs_side = side_pages(theirs, &base_side);
    const SidePages mine_side = side_pages(mine, &base_side);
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
        PageMerge page(outcome, key, *page_index, document_file_name, theirs_side, mine_side, deleted,
                       superseded);
        Json points = page.merge(base_side.page(key), theirs_side.page(key), mine_side.page(key));
        // A page object that one side removed and the other left as it was is gone, unless a point
        // of it stays.
        if (points.empty() && ((!t && same(m, b)) || (!m && same(t, b)))) continue;
        append(outcome.merged, key, points);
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
