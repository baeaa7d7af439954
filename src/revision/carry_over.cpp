#include "revision/carry_over.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/line_match.h"
#include "review/point_thread.h"

namespace tallimar {

namespace {

// How many pages either side of the page an old page went to count as its neighbourhood.
constexpr int neighbourhood = 2;

// Every line of a revision by its key, and how often each key occurs.
struct KeyIndex {
    QHash<QString, std::vector<LineRef>> lines;
    explicit KeyIndex(const RevisionText& text) {
        for (int p = 0; p < text.page_count(); ++p)
            for (int i = 0; i < int(text.page(p).lines.size()); ++i)
                lines[text.page(p).lines[i].key].push_back({p, i});
    }
    int count(const QString& key) const {
        const auto it = lines.constFind(key);
        return it == lines.constEnd() ? 0 : int(it->size());
    }
};

// The key of the nearest line before or after line on its page that is not a running line; empty
// at the page's edge.
QString neighbour_key(const RevisionPage& page, int line, int step) {
    for (int i = line + step; i >= 0 && i < int(page.lines.size()); i += step)
        if (!page.lines[i].running) return page.lines[i].key;
    return QString();
}

// What a point stands on in the old revision: its line, and its offset from it.
struct Anchor {
    int page = 0;
    int index = 0;  // of the line on the page
    const RevisionLine* line = nullptr;
    QPointF offset;  // from the line's own top-left corner, unturned
};

// The line index at the point: the one line_at picks, else the nearest line of the page.
int anchor_line(const RevisionPage& page, QPointF at) {
    std::vector<PageLine> lines;
    lines.reserve(page.lines.size());
    for (const RevisionLine& line : page.lines) lines.push_back({line.text, line.bounds});
    if (const PageLine* line = line_at(lines, at)) return int(line - lines.data());
    int best = -1;
    double best_distance = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QRectF& r = lines[i].bounds;
        const double dx = std::max({r.left() - at.x(), at.x() - r.right(), 0.0});
        const double dy = std::max({r.top() - at.y(), at.y() - r.bottom(), 0.0});
        const double distance = std::hypot(dx, dy);
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<Anchor> anchor_of(const RevisionText& text, int page_index, QPointF norm) {
    const RevisionPage& page = text.page(page_index);
    const QPointF at(norm.x() * page.size.width(), norm.y() * page.size.height());
    const int index = anchor_line(page, at);
    if (index < 0) return std::nullopt;
    Anchor anchor;
    anchor.page = page_index;
    anchor.index = index;
    anchor.line = &page.lines[index];
    const QRectF own = unturned(anchor.line->bounds, page.size, page.rotation);
    anchor.offset = unturned(at, page.size, page.rotation) - own.topLeft();
    return anchor;
}

// A line on either side of the matching, with what its fit is judged by.
struct SideLine {
    int page = 0;
    int index = -1;  // on the page; -1 for the text a point not found last time stood on
    QString key;
    std::vector<LineWord> words;
    QString clause;
    QString before, after;  // the neighbouring lines' keys
    double own_top = 0;     // the line's own top, unturned
    double height = 0;      // its smaller extent: within it the line is at its old height
};

SideLine side_line(const RevisionText& text, int page_index, int index) {
    const RevisionPage& page = text.page(page_index);
    const RevisionLine& line = page.lines[index];
    SideLine side{page_index,
                  index,
                  line.key,
                  line_words(line.text),
                  text.clause_at(page_index, line.bounds.top()),
                  neighbour_key(page, index, -1),
                  neighbour_key(page, index, +1),
                  unturned(line.bounds, page.size, page.rotation).top(),
                  std::min(line.bounds.width(), line.bounds.height())};
    return side;
}

// A line of the new revision that a line of the old one may have become, and how well it fits.
struct Candidate {
    double similarity = 0;  // 1 for the same wording
    int neighbours = 0;     // the line before and the line after the same: one each
    bool same_clause = false;
    int distance = 0;  // in pages from where the old page went
    double drift = 0;  // in page units from the old line's place on its page

    bool near() const { return distance <= neighbourhood; }
    // How well it fits: the wording counts most, then the lines around it, the clause, and how far
    // it moved. The same wording with other neighbours and another place loses to a close wording
    // with the same neighbours where the old line stood: text that a document repeats (a note, a
    // paragraph of two like clauses) is no anchor on its own.
    double score() const {
        return similarity + 0.5 * neighbours + (same_clause ? 0.25 : 0.0) - 0.1 * distance -
               std::min(drift, 500.0) * 0.0004;
    }
    // Near the page the old page went to before anywhere else, then the better fit.
    bool better_than(const Candidate& other) const {
        if (near() != other.near()) return near();
        return score() > other.score();
    }
};

Candidate rate(const SideLine& from, int expected_page, const SideLine& to) {
    Candidate c{0, 0, false, std::abs(to.page - expected_page), std::abs(to.own_top - from.own_top)};
    c.similarity = word_similarity(from.words, to.words);
    c.same_clause = !from.clause.isEmpty() && to.clause == from.clause;
    if (!from.before.isEmpty() && to.before == from.before) ++c.neighbours;
    if (!from.after.isEmpty() && to.after == from.after) ++c.neighbours;
    return c;
}

// Below this similarity even a line in the old line's place (between its old neighbours, or at its
// height on the page the old page went to) is other text.
constexpr double in_place_threshold = 0.3;

// Whether the old line can have become the new one: a close wording near where its old page went,
// or a looser one where the old line stood (between the same neighbours, or at its very height),
// or further away one in the same clause between the same neighbours. The text of a point not
// found last time has no place and no neighbours: only a close wording near its page, or the same
// wording anywhere, is it.
bool can_have_become(const SideLine& from, const Candidate& c) {
    if (from.index < 0) return c.similarity >= 1.0 || (c.near() && c.similarity >= close_match_threshold);
    // The same wording stays the same line, paired copy by copy before any matching.
    if (c.similarity < in_place_threshold || c.similarity >= 1.0) return false;
    const bool in_place = c.distance == 0 && (c.neighbours > 0 || c.drift < from.height);
    if (c.similarity < close_match_threshold && !in_place) return false;
    return c.near() || (c.same_clause && c.neighbours > 0);
}

// The text a point not found in an earlier carry stood on, on its page of the old revision.
struct MissingText {
    int page = 0;
    QString text;
    double own_top = 0;  // where the point is kept, unturned
};

// Finds where the lines of the old revision went. A line the new revision still holds goes to its
// copy there (pair_copies). The old lines it no longer holds, and the texts of points not found
// last time, are matched one to one with the new lines the old revision does not hold: a new line
// goes to the old line it fits best, and an old line takes the best fitting of the new lines that
// went to it. So a removed line never takes its reworded neighbour's new wording, and two old lines
// never end on one new line.
class Matcher {
public:
    Matcher(const RevisionText& old_text, const RevisionText& new_text,
            const std::vector<MissingText>& missing)
        : old_(old_text),
          new_(new_text),
          old_keys_(old_text),
          new_keys_(new_text),
          page_map_(map_pages(old_text, new_text)) {
        pair_all_copies();
        for (const MissingText& text : missing) {
            const QString key = line_key(text.text);
            if (gone_text_.contains({text.page, key})) continue;
            SideLine side;
            side.page = text.page;
            side.key = key;
            side.words = line_words(text.text);
            side.own_top = text.own_top;
            gone_text_.insert({text.page, key}, int(gone_.size()));
            gone_.push_back(std::move(side));
        }
        match();
    }

    int page_of(int old_page) const { return page_map_[old_page]; }

    // Where the anchor's line went: its copy, else the new line matched with it.
    std::optional<std::pair<LineRef, double>> find(const Anchor& anchor) const {
        if (const std::optional<LineRef> copy = same_line(anchor)) return std::pair(*copy, 1.0);
        const auto it = gone_line_.constFind({anchor.page, anchor.index});
        if (it == gone_line_.constEnd()) return std::nullopt;
        return matched(*it);
    }
    // Where the text a point not found last time stood on went, if anywhere.
    std::optional<std::pair<LineRef, double>> find_text(int old_page, const QString& text) const {
        const auto it = gone_text_.constFind({old_page, line_key(text)});
        if (it == gone_text_.constEnd()) return std::nullopt;
        return matched(*it);
    }

    const RevisionLine& line(const LineRef& ref) const { return new_.page(ref.page).lines[ref.line]; }

private:
    std::optional<std::pair<LineRef, double>> matched(int gone) const {
        const int edge = match_[gone];
        if (edge < 0) return std::nullopt;
        const SideLine& to = added_[edges_[edge].to];
        return std::pair(LineRef{to.page, to.index}, edges_[edge].fit.similarity);
    }

    // The copies of every text that the two revisions do not hold equally often, paired; what is
    // left over on either side goes to the matching.
    void pair_all_copies() {
        for (auto it = old_keys_.lines.cbegin(); it != old_keys_.lines.cend(); ++it) {
            const auto there = new_keys_.lines.constFind(it.key());
            if (there == new_keys_.lines.cend()) {
                for (const LineRef& ref : *it) add_gone(ref);
            } else if (there->size() != it->size()) {
                const std::vector<int>& paired = pairs_of(it.key(), *it, *there);
                std::vector<bool> taken(there->size(), false);
                for (size_t i = 0; i < paired.size(); ++i) {
                    if (paired[i] < 0)
                        add_gone((*it)[i]);
                    else
                        taken[size_t(paired[i])] = true;
                }
                for (size_t j = 0; j < taken.size(); ++j)
                    if (!taken[j]) added_.push_back(side_line(new_, (*there)[j].page, (*there)[j].line));
            }
        }
        for (auto it = new_keys_.lines.cbegin(); it != new_keys_.lines.cend(); ++it)
            if (!old_keys_.lines.contains(it.key()))
                for (const LineRef& ref : *it) added_.push_back(side_line(new_, ref.page, ref.line));
    }

    void add_gone(const LineRef& ref) {
        gone_line_.insert({ref.page, ref.line}, int(gone_.size()));
        gone_.push_back(side_line(old_, ref.page, ref.line));
    }

    void match() {
        // The new lines each old one may have become: near the page its old page went to, between
        // the same neighbours, or (for the text of a point not found) of the same wording.
        std::vector<std::vector<int>> added_on_page(new_.page_count());
        QHash<QString, std::vector<int>> added_by_neighbour, added_by_key;
        for (int j = 0; j < int(added_.size()); ++j) {
            const SideLine& line = added_[j];
            added_on_page[line.page].push_back(j);
            if (!line.before.isEmpty()) added_by_neighbour[QLatin1Char('<') + line.before].push_back(j);
            if (!line.after.isEmpty()) added_by_neighbour[QLatin1Char('>') + line.after].push_back(j);
            added_by_key[line.key].push_back(j);
        }
        std::vector<int> best_for_added(added_.size(), -1);  // edge
        std::vector<int> seen(added_.size(), -1);            // the old line last looked at
        for (int i = 0; i < int(gone_.size()); ++i) {
            const SideLine& from = gone_[i];
            const int expected = page_map_[from.page];
            const auto consider = [&](int j) {
                if (seen[j] == i) return;
                seen[j] = i;
                const Candidate c = rate(from, expected, added_[j]);
                if (!can_have_become(from, c)) return;
                edges_.push_back({i, j, c});
                int& best = best_for_added[j];
                if (best < 0 || c.better_than(edges_[best].fit)) best = int(edges_.size()) - 1;
            };
            const int last_page = new_.page_count() - 1;
            for (int p = std::max(0, expected - neighbourhood);
                 p <= std::min(last_page, expected + neighbourhood); ++p)
                for (const int j : added_on_page[p]) consider(j);
            if (from.index >= 0) {
                for (const QString& key : {QLatin1Char('<') + from.before, QLatin1Char('>') + from.after}) {
                    const auto it = added_by_neighbour.constFind(key);
                    if (key.size() > 1 && it != added_by_neighbour.constEnd())
                        for (const int j : *it) consider(j);
                }
            } else if (const auto it = added_by_key.constFind(from.key); it != added_by_key.constEnd()) {
                for (const int j : *it) consider(j);
            }
        }
        match_.assign(gone_.size(), -1);
        for (int j = 0; j < int(added_.size()); ++j) {
            const int edge = best_for_added[j];
            if (edge < 0) continue;
            int& chosen = match_[edges_[edge].from];
            if (chosen < 0 || edges_[edge].fit.better_than(edges_[chosen].fit)) chosen = edge;
        }
    }

    const std::vector<int>& pairs_of(const QString& key, const std::vector<LineRef>& old_copies,
                                     const std::vector<LineRef>& new_copies) const {
        auto pairs = paired_.find(key);
        if (pairs == paired_.end())
            pairs = paired_.emplace(key, pair_copies(old_copies, new_copies, page_map_, old_, new_)).first;
        return pairs->second;
    }

    // The new copy of the anchor's line: text that a revision holds more than once goes copy by
    // copy to the copies of the other, each to the nearest (pair_copies).
    std::optional<LineRef> same_line(const Anchor& anchor) const {
        const QString& key = anchor.line->key;
        const auto new_copies = new_keys_.lines.constFind(key);
        if (new_copies == new_keys_.lines.constEnd()) return std::nullopt;
        const auto old_found = old_keys_.lines.constFind(key);
        if (old_found == old_keys_.lines.constEnd()) return std::nullopt;
        const std::vector<LineRef>& old_copies = *old_found;
        const std::vector<int>& pairs = pairs_of(key, old_copies, *new_copies);
        for (size_t i = 0; i < old_copies.size(); ++i)
            if (old_copies[i].page == anchor.page && old_copies[i].line == anchor.index)
                return pairs[i] < 0 ? std::nullopt : std::optional((*new_copies)[pairs[i]]);
        return std::nullopt;
    }

    struct Edge {
        int from;  // in gone_
        int to;    // in added_
        Candidate fit;
    };

    const RevisionText& old_;
    const RevisionText& new_;
    KeyIndex old_keys_;
    KeyIndex new_keys_;
    std::vector<int> page_map_;
    std::vector<SideLine> gone_;   // old lines the new revision does not hold, then texts of points not found
    std::vector<SideLine> added_;  // new lines the old revision does not hold
    QHash<std::pair<int, int>, int> gone_line_;      // (page, line) -> in gone_
    QHash<std::pair<int, QString>, int> gone_text_;  // (page, key) -> in gone_
    std::vector<Edge> edges_;
    std::vector<int> match_;                              // for each of gone_ its edge, or -1
    mutable std::map<QString, std::vector<int>> paired_;  // by key, as pair_copies gives them
};

// The record of a point of the old store (a null value for one without).
const Json& record_of(const CommentStore& store, int page_index, const QString& id) {
    static const Json none;
    const Json* points = store.page(page_index);
    if (!points || !points->is_object()) return none;
    const auto it = points->find(id.toStdString());
    return it == points->end() ? none : *it;
}

void set_or_remove(Json& record, const char* key, const QString& value) {
    if (value.isEmpty())
        record.erase(key);
    else
        record[key] = value.toStdString();
}

}  // namespace

std::vector<int> map_pages(const RevisionText& old_text, const RevisionText& new_text) {
    const KeyIndex old_keys(old_text), new_keys(new_text);
    // Lines that stand once in each revision vote for where their old page went.
    std::vector<std::map<int, int>> votes(old_text.page_count());
    for (auto it = old_keys.lines.cbegin(); it != old_keys.lines.cend(); ++it) {
        if (it->size() != 1) continue;
        const auto there = new_keys.lines.constFind(it.key());
        if (there == new_keys.lines.constEnd() || there->size() != 1) continue;
        const LineRef& from = it->front();
        if (old_text.page(from.page).lines[from.line].running) continue;
        ++votes[from.page][there->front().page];
    }
    const int old_count = old_text.page_count();
    const int last = std::max(0, new_text.page_count() - 1);
    std::vector<int> map(old_count, -1);
    for (int p = 0; p < old_count; ++p) {
        int best_votes = 0;
        for (const auto& [page, count] : votes[p])
            if (count > best_votes) {
                best_votes = count;
                map[p] = page;
            }
    }
    // Pages without a vote go along with the nearest page before them that has one, else after.
    int previous = -1;
    for (int p = 0; p < old_count; ++p) {
        if (map[p] >= 0) {
            previous = p;
            continue;
        }
        if (previous >= 0) {
            map[p] = map[previous] + (p - previous);
            continue;
        }
        int next = p + 1;
        while (next < old_count && map[next] < 0) ++next;
        map[p] = next < old_count ? map[next] - (next - p) : p;
    }
    for (int& page : map) page = std::clamp(page, 0, last);
    return map;
}

CarryOver carry_over(const RevisionText& old_text, const RevisionText& new_text, const Json& old_store,
                     const QString& previous_document, const QString& new_document) {
    CarryOver result;
    result.store = CommentStore::with_empty_pages(new_text.page_count()).json();
    if (new_text.page_count() == 0) return result;
    const CommentStore old(old_store);
    const std::vector<PagePoints> pages = document_points(old, old_text.page_count());

    // Every point's anchor first: the texts of points not found last time take part in the matching.
    std::vector<std::optional<Anchor>> anchors;
    std::vector<MissingText> missing;
    for (const PagePoints& page : pages)
        for (const DocumentPoint& point : page.points) {
            anchors.push_back(point.placed
                                  ? anchor_of(old_text, page.page_index, {point.norm_x, point.norm_y})
                                  : std::nullopt);
            if (point.placed) continue;
            const QString text =
                carry_text(record_of(old, page.page_index, point.id), carry_key::previous_text);
            if (text.isEmpty()) continue;
            const RevisionPage& from = old_text.page(page.page_index);
            const QPointF at(point.norm_x * from.size.width(), point.norm_y * from.size.height());
            missing.push_back({page.page_index, text, unturned(at, from.size, from.rotation).y()});
        }
    const Matcher matcher(old_text, new_text, missing);

    std::vector<int> points_on_page(new_text.page_count(), 0);
    size_t n = 0;
    for (const PagePoints& page : pages) {
        for (const DocumentPoint& point : page.points) {
            const std::optional<Anchor>& anchor = anchors[n++];
            CarriedPointOutcome out;
            out.old_id = point.id;
            out.old_page = page.page_index;
            const Json& old_record = record_of(old, page.page_index, point.id);
            std::optional<std::pair<LineRef, double>> found;
            if (anchor) {
                out.old_text = anchor->line->text;
                found = matcher.find(*anchor);
            } else {
                out.old_text = carry_text(old_record, carry_key::previous_text);
                if (!point.placed && !out.old_text.isEmpty())
                    found = matcher.find_text(page.page_index, out.old_text);
            }
            Json record = old_record;
            if (!record.is_object())
                record = CommentStore::new_record(point.internal, point.response, point.norm_x, point.norm_y);
            if (found) {
                const auto& [ref, similarity] = *found;
                const RevisionPage& to = new_text.page(ref.page);
                const RevisionLine& line = matcher.line(ref);
                QPointF at;
                if (anchor) {
                    const QPointF own =
                        unturned(line.bounds, to.size, to.rotation).topLeft() + anchor->offset;
                    at = turned(own, to.size, to.rotation);
                } else {
                    // No offset is known from a line it was not on: the nearest place on the line to
                    // where it was kept.
                    at = {
                        std::clamp(point.norm_x * to.size.width(), line.bounds.left(), line.bounds.right()),
                        std::clamp(point.norm_y * to.size.height(), line.bounds.top(), line.bounds.bottom())};
                }
                out.new_page = ref.page;
                out.new_position = {std::clamp(at.x() / to.size.width(), 0.0, 1.0),
                                    std::clamp(at.y() / to.size.height(), 0.0, 1.0)};
                out.state = similarity >= 1.0 ? CarryState::Carried : CarryState::TextChanged;
                if (out.state == CarryState::TextChanged) out.new_text = line.text;
                record["norm_x"] = out.new_position.x();
                record["norm_y"] = out.new_position.y();
            } else {
                out.new_page = matcher.page_of(page.page_index);
                out.state = CarryState::NotFound;
            }
            out.new_id = CommentStore::point_id(out.new_page, ++points_on_page[out.new_page]);
            // The dialog's header line names the point's document, page and id: it follows the point.
            const QString response = CommentStore::response(record);
            const QString moved = replace_response_header(
                response, response_header(previous_document, out.old_page + 1, out.old_id),
                response_header(new_document, out.new_page + 1, out.new_id));
            if (moved != response) record["response"] = moved.toStdString();
            record[carry_key::previous_id] = point.id.toStdString();
            record[carry_key::previous_document] = previous_document.toStdString();
            record[carry_key::state] = carry_state_text(out.state).toStdString();
            set_or_remove(record, carry_key::previous_text, out.old_text);
            set_or_remove(record, carry_key::new_text, out.new_text);
            // A status given to the old text does not hold for the new one: the point is open again,
            // its status and the customer's reply kept in its thread.
            if (out.state == CarryState::TextChanged)
                reopen_after_text_change(
                    record, new_document.isEmpty() ? QStringLiteral("the new revision") : new_document,
                    QDate::currentDate(), QDateTime::currentDateTimeUtc());
            result.store[CommentStore::page_key(out.new_page)][out.new_id.toStdString()] = std::move(record);
            result.points.push_back(std::move(out));
        }
    }
    return result;
}

}  // namespace tallimar
