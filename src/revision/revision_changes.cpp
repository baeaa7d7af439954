/*
 * Finds what changed between two revisions by matching lines on their key across the whole
 * documents, wherever they stand. Lines left without a partner are removed or added, and those
 * that are alike and near each other are then joined into changed lines. compare_revisions works
 * on the texts alone and estimates where the changed words stand; place_changed_words comes after
 * it and improves those boxes with the opened document. Lines flagged as running take no part.
 */
#include "revision/revision_changes.h"

#include <QHash>

#include <algorithm>
#include <tuple>

#include "pdf/document.h"
#include "revision/carry_over.h"

namespace tallimar {

namespace {

using Occurrences = QHash<QString, std::vector<LineRef>>;

// Lists the places of each key in page order, then line order, so a position in one of these
// vectors identifies a copy; pair_copies answers in such positions.
Occurrences occurrences(const RevisionText& text) {
    Occurrences by_key;
    for (int p = 0; p < text.page_count(); ++p)
        for (int i = 0; i < int(text.page(p).lines.size()); ++i)
            if (!text.page(p).lines[i].running) by_key[text.page(p).lines[i].key].push_back({p, i});
    return by_key;
}

LineChange line_change(ChangeKind kind, int new_page, const QRectF& bounds, int old_page,
                       const QString& old_text, const QString& new_text) {
    LineChange change;
    change.kind = kind;
    change.new_page = new_page;
    change.bounds = bounds;
    change.old_page = old_page;
    change.old_text = old_text;
    change.new_text = new_text;
    return change;
}

}  // namespace

// Searches the page for each run of changed words and keeps the hits on the changed line itself,
// since the same words may stand elsewhere on the page. A change that only lost words has nothing
// to search for and keeps the box of its whole line.
void place_changed_words(RevisionChanges& changes, const pdf::Document& new_doc) {
    for (LineChange& change : changes.lines) {
        if (change.kind != ChangeKind::Changed || change.new_words.empty()) continue;
        // One unit of slack on each side: a line from 100 to 112 takes hits centred between 99 and
        // 113.
        const QRectF line = change.bounds.adjusted(-1, -1, 1, 1);
        std::vector<QRectF> boxes;
        for (const auto& [begin, end] : change.new_words) {
            std::vector<QRectF> found;
            try {
                for (const auto& hit :
                     new_doc.find_text(change.new_page, change.new_text.mid(begin, end - begin)))
                    for (const QRectF& box : hit)
                        if (line.contains(box.center())) found.push_back(box);
            } catch (const std::exception&) {
                // Hits gathered before the failure are dropped, so the estimate below stands in
                // for the whole run and the other changes still get their boxes.
                found.clear();
            }
            if (found.empty())
                found.push_back(character_box(change.bounds, int(change.new_text.size()), begin, end));
            boxes.insert(boxes.end(), found.begin(), found.end());
        }
        // Replaces the estimates instead of adding to them, otherwise words would be marked twice.
        change.word_boxes = std::move(boxes);
    }
}

QRectF character_box(const QRectF& line, int length, int begin, int end) {
    if (length <= 0) return line;
    const double from = double(std::clamp(begin, 0, length)) / length;
    const double to = double(std::clamp(end, 0, length)) / length;
    if (line.width() >= line.height())
        return QRectF(line.left() + from * line.width(), line.top(), (to - from) * line.width(),
                      line.height());
    return QRectF(line.left(), line.top() + from * line.height(), line.width(), (to - from) * line.height());
}

RevisionChanges compare_revisions(const RevisionText& old_text, const RevisionText& new_text) {
    RevisionChanges changes;
    const std::vector<int> page_map = map_pages(old_text, new_text);
    const Occurrences old_by_key = occurrences(old_text);
    const Occurrences new_by_key = occurrences(new_text);
    std::vector<LineRef> removed, added;
    // A hash has no useful order, so removed and added are not in page order; the sort near the
    // end sets it.
    for (auto it = old_by_key.cbegin(); it != old_by_key.cend(); ++it) {
        // A key found equally often in both revisions counts as unchanged, even where its lines
        // moved to other pages.
        const auto there = new_by_key.constFind(it.key());
        if (there == new_by_key.cend())
            removed.insert(removed.end(), it->begin(), it->end());
        else if (there->size() != it->size()) {
            // The copies of a text that the other revision does not hold as often: those left over.
            const std::vector<int> paired = pair_copies(*it, *there, page_map, old_text, new_text);
            // paired holds, for each old copy, the position of its new copy, or a negative number
            // for none. With two old copies, three new ones and paired {0, 2}, new copy 1 stays
            // untaken and counts as added.
            std::vector<bool> taken(there->size(), false);
            for (size_t i = 0; i < paired.size(); ++i) {
                if (paired[i] < 0)
                    removed.push_back((*it)[i]);
                else
                    taken[size_t(paired[i])] = true;
            }
            for (size_t j = 0; j < taken.size(); ++j)
                if (!taken[j]) added.push_back((*there)[j]);
        }
    }
    // Keys present in both revisions were settled above; only those new to this revision are left.
    for (auto it = new_by_key.cbegin(); it != new_by_key.cend(); ++it)
        if (!old_by_key.contains(it.key())) added.insert(added.end(), it->begin(), it->end());

    const auto old_line = [&](const LineRef& o) -> const RevisionLine& {
        return old_text.page(o.page).lines[o.line];
    };
    const auto new_line = [&](const LineRef& o) -> const RevisionLine& {
        return new_text.page(o.page).lines[o.line];
    };

    // A removed line and an added one on the same or a neighbouring page, the most alike first, make
    // a changed line.
    std::vector<std::vector<size_t>> removed_near(new_text.page_count());
    // Grouped by the new page their old page went to, so old and new lines are compared in the
    // same page numbering even after pages were inserted.
    for (size_t i = 0; i < removed.size(); ++i) removed_near[page_map[removed[i].page]].push_back(i);
    std::vector<std::vector<LineWord>> removed_words(removed.size());
    // Split once here, as a removed line may be compared with many added ones.
    for (size_t i = 0; i < removed.size(); ++i) removed_words[i] = line_words(old_line(removed[i]).text);
    std::vector<std::tuple<double, size_t, size_t>> alike;  // similarity, added, removed
    for (size_t a = 0; a < added.size(); ++a) {
        const std::vector<LineWord> words = line_words(new_line(added[a]).text);
        const int page = added[a].page;
        for (int p = std::max(0, page - 1); p <= std::min(new_text.page_count() - 1, page + 1); ++p)
            for (size_t r : removed_near[p]) {
                const double similarity = word_similarity(words, removed_words[r]);
                if (similarity >= close_match_threshold) alike.emplace_back(similarity, a, r);
            }
    }
    // Best pairs first, so a weaker match can't claim a line early: with a–r at 0.9 and b–r at
    // 0.8, a takes r and b must find another line or stay added.
    std::sort(alike.begin(), alike.end(),
              [](const auto& x, const auto& y) { return std::get<0>(x) > std::get<0>(y); });
    std::vector<bool> added_used(added.size(), false), removed_used(removed.size(), false);
    for (const auto& [similarity, a, r] : alike) {
        if (added_used[a] || removed_used[r]) continue;
        added_used[a] = removed_used[r] = true;
        const RevisionLine& to = new_line(added[a]);
        const RevisionLine& from = old_line(removed[r]);
        LineChange change =
            line_change(ChangeKind::Changed, added[a].page, to.bounds, removed[r].page, from.text, to.text);
        std::tie(change.old_words, change.new_words) = changed_words(from.text, to.text);
        // Only an estimate from the text length, kept wherever place_changed_words finds no better
        // box.
        for (const auto& [begin, end] : change.new_words)
            change.word_boxes.push_back(character_box(to.bounds, int(to.text.size()), begin, end));
        if (change.word_boxes.empty()) change.word_boxes.push_back(to.bounds);  // only words taken out
        changes.lines.push_back(std::move(change));
    }
    std::vector<int> added_on_page(new_text.page_count(), 0);
    for (size_t a = 0; a < added.size(); ++a) {
        // Counted before the skip, so lines joined into a changed line still count towards a new
        // page below.
        ++added_on_page[added[a].page];
        if (added_used[a]) continue;
        const RevisionLine& line = new_line(added[a]);
        LineChange change =
            line_change(ChangeKind::Added, added[a].page, line.bounds, -1, QString(), line.text);
        change.new_words = {{0, int(line.text.size())}};
        change.word_boxes = {line.bounds};
        changes.lines.push_back(std::move(change));
    }
    for (size_t r = 0; r < removed.size(); ++r) {
        if (removed_used[r]) continue;
        const RevisionLine& line = old_line(removed[r]);
        // Listed under the page its old page went to, but the bounds are those on the old page. It
        // gets no word boxes, as its words are not in the new revision.
        LineChange change = line_change(ChangeKind::Removed, page_map[removed[r].page], line.bounds,
                                        removed[r].page, line.text, QString());
        change.old_words = {{0, int(line.text.size())}};
        changes.lines.push_back(std::move(change));
    }
    // ChangesList::set_changes opens a heading whenever the page differs from the line before, so
    // the lines of a page must stand together.
    std::sort(changes.lines.begin(), changes.lines.end(), [](const LineChange& a, const LineChange& b) {
        return std::make_tuple(a.new_page, a.bounds.top(), a.bounds.left()) <
               std::make_tuple(b.new_page, b.bounds.top(), b.bounds.left());
    });
    for (int p = 0; p < new_text.page_count(); ++p) {
        int own_lines = 0;
        for (const RevisionLine& line : new_text.page(p).lines) own_lines += line.running ? 0 : 1;
        // New means that none of the page's own lines was matched by key: 40 added of 40
        // qualifies, 39 does not. A page without lines of its own is not listed.
        if (own_lines > 0 && added_on_page[p] == own_lines) changes.new_pages.push_back(p);
    }
    return changes;
}

}  // namespace tallimar
