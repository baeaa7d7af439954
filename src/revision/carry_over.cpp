#include "revision/carry_over.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "review/document_points.h"
#include "review/line_match.h"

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

// What a point stands on in the old revision.
struct Anchor {
    int page = 0;
    int index = 0;  // of the line on the page
    const RevisionLine* line = nullptr;
    std::vector<LineWord> words;
    QString clause;
    QString before, after;  // the neighbouring lines' keys
    QPointF offset;         // from the line's own top-left corner, unturned
    double own_top = 0;     // the line's own top, unturned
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
    anchor.words = line_words(anchor.line->text);
    anchor.clause = text.clause_at(page_index, anchor.line->bounds.top());
    anchor.before = neighbour_key(page, index, -1);
    anchor.after = neighbour_key(page, index, +1);
    const QRectF own = unturned(anchor.line->bounds, page.size, page.rotation);
    anchor.offset = unturned(at, page.size, page.rotation) - own.topLeft();
    anchor.own_top = own.top();
    return anchor;
}

// A line of the new revision that an anchor may have gone to, and how well it fits.
struct Candidate {
    LineRef ref;
    double similarity = 0;  // 1 for the same wording
    int neighbours = 0;     // the line before and the line after the same: one each
    bool same_clause = false;
    int distance = 0;  // in pages from where the old page went
    double drift = 0;  // in page units from the old line's place on its page

    // How well it fits: the wording counts most, then the lines around it, the clause, and how far
    // it moved. The same wording with other neighbours and another place loses to a close wording
    // with the same neighbours where the old line stood: text that a document repeats (a note, a
    // paragraph of two like clauses) is no anchor on its own.
    double score() const {
        return similarity + 0.5 * neighbours + (same_clause ? 0.25 : 0.0) - 0.1 * distance -
               std::min(drift, 500.0) * 0.0004;
    }
};

// Below this similarity even a line in the old line's place (between its old neighbours, or at its
// height on the page the old page went to) is other text.
constexpr double in_place_threshold = 0.3;

class Matcher {
public:
    Matcher(const RevisionText& old_text, const RevisionText& new_text)
        : old_(old_text),
          new_(new_text),
          old_keys_(old_text),
          new_keys_(new_text),
          page_map_(map_pages(old_text, new_text)) {
        // Lines of the new revision that the old one does not hold as often: the only lines a
        // changed wording can have become.
        for (auto it = new_keys_.lines.cbegin(); it != new_keys_.lines.cend(); ++it)
            if (it->size() > size_t(old_keys_.count(it.key())))
                for (const LineRef& ref : *it) added_.push_back({ref, line_words(line(ref).text)});
    }

    int page_of(int old_page) const { return page_map_[old_page]; }

    // The copy of the anchor's line that the new revision still holds, wherever it went; else, near
    // the page the old page went to, the best fitting line of a close wording, or further away one
    // in the same clause between the same neighbours.
    std::optional<Candidate> find(const Anchor& anchor) const {
        const int expected = page_map_[anchor.page];
        if (const std::optional<LineRef> copy = same_line(anchor)) return rate(anchor, *copy, expected, 1.0);
        std::optional<Candidate> near, far;
        const auto keep = [](std::optional<Candidate>& best, const Candidate& c) {
            if (!best || c.score() > best->score()) best = c;
        };
        for (const auto& [ref, words] : added_) {
            const double similarity = word_similarity(anchor.words, words);
            if (similarity < in_place_threshold || similarity >= 1.0) continue;
            const Candidate c = rate(anchor, ref, expected, similarity);
            // Where the old line stood: between the same neighbours, or at its very height.
            const double height = std::min(anchor.line->bounds.width(), anchor.line->bounds.height());
            const bool in_place = c.distance == 0 && (c.neighbours > 0 || c.drift < height);
            if (similarity < close_match_threshold && !in_place) continue;
            if (c.distance <= neighbourhood)
                keep(near, c);
            else if (c.same_clause && c.neighbours > 0)
                keep(far, c);
        }
        return near ? near : far;
    }

    const RevisionLine& line(const LineRef& ref) const { return new_.page(ref.page).lines[ref.line]; }

private:
    Candidate rate(const Anchor& anchor, const LineRef& ref, int expected, double similarity) const {
        const RevisionPage& page = new_.page(ref.page);
        const RevisionLine& found = page.lines[ref.line];
        Candidate c{ref, similarity, 0, false, std::abs(ref.page - expected), 0};
        c.same_clause =
            !anchor.clause.isEmpty() && new_.clause_at(ref.page, found.bounds.top()) == anchor.clause;
        if (!anchor.before.isEmpty() && neighbour_key(page, ref.line, -1) == anchor.before) ++c.neighbours;
        if (!anchor.after.isEmpty() && neighbour_key(page, ref.line, +1) == anchor.after) ++c.neighbours;
        c.drift = std::abs(unturned(found.bounds, page.size, page.rotation).top() - anchor.own_top);
        return c;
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
        auto pairs = paired_.find(key);
        if (pairs == paired_.end())
            pairs = paired_.emplace(key, pair_copies(old_copies, *new_copies, page_map_, old_, new_)).first;
        for (size_t i = 0; i < old_copies.size(); ++i)
            if (old_copies[i].page == anchor.page && old_copies[i].line == anchor.index)
                return pairs->second[i] < 0 ? std::nullopt : std::optional((*new_copies)[pairs->second[i]]);
        return std::nullopt;
    }

    const RevisionText& old_;
    const RevisionText& new_;
    KeyIndex old_keys_;
    KeyIndex new_keys_;
    std::vector<int> page_map_;
    std::vector<std::pair<LineRef, std::vector<LineWord>>> added_;
    mutable std::map<QString, std::vector<int>> paired_;  // by key, as pair_copies gives them
};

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
                     const QString& previous_document) {
    CarryOver result;
    result.store = CommentStore::with_empty_pages(new_text.page_count()).json();
    if (new_text.page_count() == 0) return result;
    const Matcher matcher(old_text, new_text);
    const CommentStore old(old_store);
    std::vector<int> points_on_page(new_text.page_count(), 0);
    for (const PagePoints& page : document_points(old, old_text.page_count())) {
        for (const DocumentPoint& point : page.points) {
            CarriedPointOutcome out;
            out.old_id = point.id;
            out.old_page = page.page_index;
            std::optional<Anchor> anchor;
            if (point.placed) anchor = anchor_of(old_text, page.page_index, {point.norm_x, point.norm_y});
            std::optional<Candidate> found;
            if (anchor) {
                out.old_text = anchor->line->text;
                found = matcher.find(*anchor);
            } else {
                out.old_text = carry_text(old.page(page.page_index)->at(point.id.toStdString()),
                                          carry_key::previous_text);
            }
            Json record = old.page(page.page_index)->at(point.id.toStdString());
            if (!record.is_object())
                record = CommentStore::new_record(point.internal, point.response, point.norm_x, point.norm_y);
            if (found) {
                const RevisionPage& to = new_text.page(found->ref.page);
                const RevisionLine& line = matcher.line(found->ref);
                const QPointF own = unturned(line.bounds, to.size, to.rotation).topLeft() + anchor->offset;
                const QPointF at = turned(own, to.size, to.rotation);
                out.new_page = found->ref.page;
                out.new_position = {std::clamp(at.x() / to.size.width(), 0.0, 1.0),
                                    std::clamp(at.y() / to.size.height(), 0.0, 1.0)};
                out.state = found->similarity >= 1.0 ? CarryState::Carried : CarryState::TextChanged;
                if (out.state == CarryState::TextChanged) out.new_text = line.text;
                record["norm_x"] = out.new_position.x();
                record["norm_y"] = out.new_position.y();
            } else {
                out.new_page = matcher.page_of(page.page_index);
                out.state = CarryState::NotFound;
            }
            out.new_id = CommentStore::point_id(out.new_page, ++points_on_page[out.new_page]);
            record[carry_key::previous_id] = point.id.toStdString();
            record[carry_key::previous_document] = previous_document.toStdString();
            record[carry_key::state] = carry_state_text(out.state).toStdString();
            set_or_remove(record, carry_key::previous_text, out.old_text);
            set_or_remove(record, carry_key::new_text, out.new_text);
            result.store[CommentStore::page_key(out.new_page)][out.new_id.toStdString()] = std::move(record);
            result.points.push_back(std::move(out));
        }
    }
    return result;
}

}  // namespace tallimar
