// Carries review points from a real document to a revision of it made by make_revision, and lists
// the changes between the two, against the truth that make_revision wrote: how many points land
// on their text, how the reworded and removed anchors are reported, what the changes list holds,
// and how long each takes.
//
// Usage: revision_bench OLD.pdf NEW.pdf TRUTH.json [POINTS]   (300 points unless given)
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "revision/carry_over.h"
#include "revision/revision_changes.h"

using namespace tallimar;

namespace {

// What the truth demands of one point. new_text is filled from the truth's entry and read only for
// TextChanged; points expected to be Carried hold an empty string.
struct Expected {
    CarryState state;
    QString new_text;  // for a reworded line
};

// The array holds two opposite corners, so [72, 100, 300, 112] becomes a box 228 wide and 12 high.
// A missing or short array reads as zeros.
QRectF box_of(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    return QRectF(QPointF(a[0].toDouble(), a[1].toDouble()), QPointF(a[2].toDouble(), a[3].toDouble()));
}

// The line of the page whose box is the truth's box.
int line_with_box(const RevisionPage& page, const QRectF& box) {
    // Overlap alone would also accept a neighbouring line whose box touches this one, so the
    // vertical centres must lie less than half the box's height apart: for a box from y 100 to
    // 112, a line's centre must fall strictly between 100 and 112. The first line that passes
    // wins.
    for (int i = 0; i < int(page.lines.size()); ++i)
        if (page.lines[i].bounds.intersects(box) &&
            std::abs(page.lines[i].bounds.center().y() - box.center().y()) < box.height() / 2)
            return i;
    // The caller places no point for a truth line without a match.
    return -1;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

}  // namespace

// Returns 2 for missing arguments or a truth file that cannot be opened. Once the figures are
// printed it returns 0, however bad they are, so a script has to read the output.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: revision_bench OLD.pdf NEW.pdf TRUTH.json [POINTS]\n");
        return 2;
    }
    // A count of 0, which atoi also gives for text without a number, leaves only the points on
    // changed lines.
    const int wanted = argc > 4 ? std::atoi(argv[4]) : 300;
    QFile truth_file(argv[3]);
    if (!truth_file.open(QIODevice::ReadOnly)) return 2;
    const QJsonObject truth = QJsonDocument::fromJson(truth_file.readAll()).object();
    // Old page p is expected at new page p + shift, both counted from 0: with 3 inserted pages,
    // old page 4 becomes new page 7, and new pages 0 to 2 are the inserted ones.
    const int shift = truth["inserted_front"].toInt();

    QElapsedTimer timer;
    timer.start();
    const QString old_path = QString::fromLocal8Bit(argv[1]), new_path = QString::fromLocal8Bit(argv[2]);
    ExportProgress progress;
    const RevisionPair pair = read_revisions(old_path, new_path, progress);
    // Both references reach into what pair holds, so pair has to stay alive as long as they are
    // used.
    const RevisionText& old_text = *pair.old_text;
    const RevisionText& new_text = *pair.new_text;
    const double read_seconds = seconds(timer);

    // Points: one on every changed line of the truth, the rest on lines of other pages at random.
    std::map<std::pair<int, int>, Expected> expected;  // (old page, line) -> what must happen
    std::set<int> changed_pages;
    for (const auto& [key, state] :
         {std::pair{"reworded", CarryState::TextChanged}, {"removed", CarryState::NotFound}})
        for (const QJsonValue& change : truth[key].toArray()) {
            const int page = change["old_page"].toInt();
            // Noted before any line is looked up, so a page counts as changed even when none of
            // its lines is found.
            changed_pages.insert(page);
            for (const QJsonValue& line : change["lines"].toArray()) {
                const int index = line_with_box(old_text.page(page), box_of(line["bbox"]));
                // If two truth entries resolve to the same line the later one wins, and removed
                // entries come after reworded ones.
                if (index >= 0) expected[{page, index}] = {state, line["new_text"].toString()};
            }
        }
    // The fixed seed lets repeated runs of one build on the same input pick the same points.
    std::mt19937 random(28);
    // Candidates are lines of unchanged pages, not flagged as running and at least 20 characters
    // long.
    std::vector<std::pair<int, int>> others;
    for (int p = 0; p < old_text.page_count(); ++p)
        if (!changed_pages.count(p))
            for (int i = 0; i < int(old_text.page(p).lines.size()); ++i)
                if (!old_text.page(p).lines[i].running && old_text.page(p).lines[i].text.size() >= 20)
                    others.emplace_back(p, i);
    std::shuffle(others.begin(), others.end(), random);
    // The candidates are distinct and lie off the changed pages, so each pass adds exactly one
    // point: with 300 wanted and 40 changed lines, 260 are drawn. Changed lines are never dropped
    // to meet the count, and a short document may yield fewer points than wanted.
    for (size_t i = 0; int(expected.size()) < wanted && i < others.size(); ++i)
        expected[others[i]] = {CarryState::Carried, QString()};

    Json store = CommentStore::with_empty_pages(old_text.page_count()).json();
    // Outcomes carry no line index, so outcome i is matched with order[i] below. That holds only
    // while carry_over returns its points in this sequence, by page and then by line.
    std::vector<std::pair<int, int>> order;  // the lines of the points, in the store's order
    std::map<int, int> on_page;
    for (const auto& [at, what] : expected) {
        const RevisionPage& page = old_text.page(at.first);
        const QRectF& r = page.lines[at.second].bounds;
        // A line starting at x 100 and 200 wide gets its point at x 180. The check after the carry
        // repeats this formula, so the two must change together.
        const QPointF point(r.left() + 0.4 * r.width(), r.center().y());
        // Positions are stored as fractions of the page size, so x 180 on a page 600 wide is
        // stored as 0.3. Point numbers start at 1 on each page.
        store[CommentStore::page_key(at.first)]
             [CommentStore::point_id(at.first, ++on_page[at.first]).toStdString()] = CommentStore::new_record(
                 "remark", "response", point.x() / page.size.width(), point.y() / page.size.height());
        order.push_back(at);
    }

    timer.restart();
    const CarryOver carried = carry_over(old_text, new_text, store, "old.pdf", "new.pdf");
    const double carry_seconds = seconds(timer);

    // kept, reworded and removed count what the truth expects, whatever was reported; the others
    // count what came of it.
    int kept = 0, kept_on_text = 0, wrong_text = 0, reworded = 0, reworded_reported = 0, removed = 0,
        removed_reported = 0, misreported = 0;
    for (size_t i = 0; i < carried.points.size(); ++i) {
        const CarriedPointOutcome& out = carried.points[i];
        const auto [old_page, old_line] = order[i];
        const Expected& want = expected[order[i]];
        const RevisionPage& from = old_text.page(old_page);
        const QRectF& r = from.lines[old_line].bounds;
        const QPointF old_point(r.left() + 0.4 * r.width(), r.center().y());
        if (want.state == CarryState::TextChanged) ++reworded;
        if (want.state == CarryState::NotFound) ++removed;
        if (want.state == CarryState::Carried) ++kept;
        // Only the reported state is compared here; the position is judged separately below.
        if (out.state == want.state) {
            if (want.state == CarryState::TextChanged) ++reworded_reported;
            if (want.state == CarryState::NotFound) ++removed_reported;
        } else {
            ++misreported;
            std::printf("  %s (page %d) %s: reported %s: \"%s\" -> \"%s\"\n", qPrintable(out.old_id),
                        old_page + 1, qPrintable(carry_state_text(want.state)),
                        qPrintable(carry_state_text(out.state)), qPrintable(out.old_text),
                        qPrintable(out.new_text));
        }
        // Such a point has no place to check. If it should have been carried it still counts in
        // kept, and so lowers the percentage.
        if (out.state == CarryState::NotFound) continue;
        // Where it must be: the same place on the same page, moved down the document by the
        // inserted pages; the line there must be the one it stood on, or its new wording.
        const RevisionPage& to = new_text.page(out.new_page);
        // Scaled by the new page's own size, which need not equal the old page's.
        const QPointF at(out.new_position.x() * to.size.width(), out.new_position.y() * to.size.height());
        std::vector<PageLine> lines;
        for (const RevisionLine& line : to.lines) lines.push_back({line.text, line.bounds});
        const PageLine* there = line_at(lines, at);
        const QString wanted_key =
            line_key(want.state == CarryState::TextChanged ? want.new_text : out.old_text);
        // Both texts go through line_key, so the keys are compared and not the raw strings. No
        // line under the point counts as wrong text.
        const bool on_text = there && line_key(there->text) == wanted_key;
        // A shift of 1 unit passes and one of 3 fails. A point on the right text but too far off
        // adds to neither kept_on_text nor wrong_text.
        const bool in_place = out.new_page == old_page + shift && QLineF(at, old_point).length() <= 2.0;
        if (!on_text) ++wrong_text;
        if (want.state == CarryState::Carried && on_text && in_place) ++kept_on_text;
    }

    timer.restart();
    ExportProgress again;
    // Both documents are read afresh so that this time covers the whole job, reading included.
    const RevisionPair pair_again = read_revisions(old_path, new_path, again);
    RevisionChanges changes = compare_revisions(*pair_again.old_text, *pair_again.new_text);
    place_changed_words(changes, *pair_again.new_doc);
    const double changes_seconds = seconds(timer);

    std::set<int> pages_listed;
    int reworded_lines = 0, reworded_listed = 0, reworded_as_added = 0, elsewhere = 0;
    // Keyed by new page and line_key, the same form the truth's lines are given below; equal lines
    // on one page collapse into one entry.
    std::set<std::pair<int, QString>> changed_listed, added_listed;
    for (const LineChange& change : changes.lines) {
        pages_listed.insert(change.new_page);
        if (change.kind == ChangeKind::Changed)
            changed_listed.insert({change.new_page, line_key(change.new_text)});
        if (change.kind == ChangeKind::Added)
            added_listed.insert({change.new_page, line_key(change.new_text)});
        const int old_page = change.new_page - shift;
        // Inserted pages are expected in the list, so they are left out here; the other pages are
        // mapped back to old numbers to look them up.
        if (change.new_page >= shift && !changed_pages.count(old_page)) {
            ++elsewhere;
            // Only the first ten are printed, but the count goes on.
            if (elsewhere <= 10)
                std::printf("  listed on unchanged page %d: \"%s\" -> \"%s\"\n", change.new_page + 1,
                            qPrintable(change.old_text), qPrintable(change.new_text));
        }
    }
    for (const QJsonValue& change : truth["reworded"].toArray())
        for (const QJsonValue& line : change["lines"].toArray()) {
            // Counts every reworded line of the truth, also those that matched no old line and got
            // no point, so it can exceed the number of reworded anchors.
            ++reworded_lines;
            const std::pair<int, QString> listed{change["old_page"].toInt() + shift,
                                                 line_key(line["new_text"].toString())};
            // A line listed both ways counts as changed only; one listed neither way shows up just
            // as the gap to the total.
            if (changed_listed.count(listed))
                ++reworded_listed;
            else if (added_listed.count(listed))
                ++reworded_as_added;
        }
    int inserted_listed = 0;
    // Counts pages, not lines: with 3 inserted pages and changes listed on pages 0 and 2, the
    // result is 2.
    for (int p = 0; p < shift; ++p) inserted_listed += pages_listed.count(p) ? 1 : 0;

    std::printf("pages: %d -> %d; text of both read in %.2f s\n", old_text.page_count(),
                new_text.page_count(), read_seconds);
    std::printf("carry %zu points: %.2f s (reading both texts and carrying: %.2f s)\n", carried.points.size(),
                carry_seconds, read_seconds + carry_seconds);
    std::printf("  points whose text stayed: %d, landed on it within 2 pt: %d (%.1f%%)\n", kept, kept_on_text,
                kept ? 100.0 * kept_on_text / kept : 0.0);
    std::printf("  reworded anchors: %d, reported \"text changed\": %d\n", reworded, reworded_reported);
    std::printf("  removed anchors: %d, reported \"not found\": %d\n", removed, removed_reported);
    std::printf(
        "  points placed on other text than theirs: %d; points reported otherwise than expected: %d\n",
        wrong_text, misreported);
    std::printf("changes: %zu lines listed in %.2f s (reading both texts included)\n", changes.lines.size(),
                changes_seconds);
    std::printf(
        "  inserted pages listed: %d of %d; reworded lines listed as changed: %d of %d (and %d more as "
        "removed and added)\n",
        inserted_listed, shift, reworded_listed, reworded_lines, reworded_as_added);
    std::printf("  lines listed on pages the revision did not change: %d\n", elsewhere);
    return 0;
}
