#include "revision/revision_text.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <tuple>

#include "pdf/document.h"
#include "pdf/run_limit.h"
#include "reports/clauses.h"
#include "review/point_filter.h"

namespace tallimar {

namespace {

// How long reading the text of one page may take before the page counts as one without text.
constexpr std::chrono::milliseconds page_text_budget{3000};
// Running headers and footers stand in this top or bottom share of the page, and the same text
// (numbers aside) stands there on at least this many pages.
constexpr double running_band = 0.1;
constexpr int running_min_pages = 3;

QString without_digits(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key)
        if (!c.isDigit()) out += c;
    return out;
}

bool in_running_band(const RevisionLine& line, const QSizeF& page) {
    const double band = running_band * page.height();
    return line.bounds.bottom() <= band || line.bounds.top() >= page.height() - band;
}

bool on_one_baseline(const QRectF& a, const QRectF& b) {
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap > 0.5 * std::min(a.height(), b.height());
}

double gap_between(const QRectF& a, const QRectF& b) {
    return std::max(a.left() - b.right(), b.left() - a.right());
}

// Text that a PDF sets a glyph or a few at a time, out of their order, comes out of the text
// extraction as many short lines, one after the other on one baseline: each run of them is put back
// into one line, its pieces in order from the left and a blank where they stand a word apart.
std::vector<PageLine> join_pieces(const std::vector<PageLine>& lines) {
    constexpr int piece_length = 3;    // a piece has at most this many characters
    constexpr double piece_gap = 0.8;  // in line heights: closer pieces are one line
    constexpr double word_gap = 0.2;   // wider gaps stand between words
    const auto is_piece = [](const PageLine& line) {
        return line.text.trimmed().size() <= piece_length &&
               line.bounds.width() <= line.bounds.height() * piece_length;
    };
    std::vector<PageLine> joined;
    for (size_t i = 0; i < lines.size();) {
        std::vector<PageLine> run{lines[i]};
        QRectF box = lines[i].bounds;
        size_t next = i + 1;
        for (; is_piece(lines[i]) && next < lines.size(); ++next) {
            const QRectF& r = lines[next].bounds;
            if (!is_piece(lines[next]) || !on_one_baseline(box, r) ||
                gap_between(box, r) > piece_gap * std::max(r.height(), box.height()))
                break;
            run.push_back(lines[next]);
            box = box.united(r);
        }
        i = next;
        if (run.size() == 1) {
            joined.push_back(run.front());
            continue;
        }
        std::stable_sort(run.begin(), run.end(), [](const PageLine& a, const PageLine& b) {
            return a.bounds.left() < b.bounds.left();
        });
        PageLine line{run.front().text, run.front().bounds, run.front().direction};
        for (size_t k = 1; k < run.size(); ++k) {
            const double gap = run[k].bounds.left() - line.bounds.right();
            if (gap > word_gap * run[k].bounds.height() && !line.text.endsWith(u' ') &&
                !run[k].text.startsWith(u' '))
                line.text += u' ';
            line.text += run[k].text;
            line.bounds = line.bounds.united(run[k].bounds);
        }
        joined.push_back(std::move(line));
    }
    return joined;
}

}  // namespace

QString line_key(const QString& text) {
    const QString folded = fold_for_matching(text);
    QString key;
    key.reserve(folded.size());
    for (const QChar c : folded)
        if (!c.isSpace()) key += c;
    return key;
}

QPointF unturned(QPointF p, QSizeF size, int rotation) {
    switch (rotation) {
        case 90:
            return {p.y(), size.width() - p.x()};
        case 180:
            return {size.width() - p.x(), size.height() - p.y()};
        case 270:
            return {size.height() - p.y(), p.x()};
        default:
            return p;
    }
}

QPointF turned(QPointF p, QSizeF size, int rotation) {
    switch (rotation) {
        case 90:
            return {size.width() - p.y(), p.x()};
        case 180:
            return {size.width() - p.x(), size.height() - p.y()};
        case 270:
            return {p.y(), size.height() - p.x()};
        default:
            return p;
    }
}

QRectF unturned(const QRectF& r, QSizeF size, int rotation) {
    return QRectF(unturned(r.topLeft(), size, rotation), unturned(r.bottomRight(), size, rotation))
        .normalized();
}

RevisionText::RevisionText(const pdf::Document& doc, ExportProgress* progress) {
    const int count = doc.page_count();
    pages_.resize(count);
    QString heading, number;
    for (int i = 0; i < count; ++i) {
        if (progress && progress->cancelled()) {
            cancelled_ = true;
            pages_.resize(i);
            return;
        }
        RevisionPage& page = pages_[i];
        page.heading_at_top = heading;
        std::vector<PageLine> lines;
        try {
            page.size = doc.page_size(i);
            page.rotation = doc.page_rotation(i);
            const pdf::RunLimit limit(page_text_budget);
            const pdf::RunScope scope(limit);
            for (const auto& line : doc.text_lines(i))
                lines.push_back({line.text, line.bounds, line.direction});
        } catch (const std::exception&) {
            lines.clear();
            unreadable_.push_back(i + 1);
        }
        lines = join_pieces(lines);
        const PageLayout layout(lines, page.size, number);
        for (const PageLine& line : join_side_by_side(lines)) {
            const QString text = line.text.trimmed();
            if (text.isEmpty()) continue;
            QString clause = layout.clause_at(line.bounds.center());
            if (clause.isEmpty()) clause = heading;
            page.lines.push_back({text, line_key(text), line.bounds, false, clause});
        }
        if (!layout.clauses().empty()) {
            heading = layout.clauses().back().title;
            number = layout.clauses().back().number;
        }
        if (progress) progress->advance();
    }
    // Running headers and footers: the same text, numbers aside, at the top or foot of many pages.
    QHash<QString, int> band_pages;
    for (const RevisionPage& page : pages_) {
        QSet<QString> seen;
        for (const RevisionLine& line : page.lines)
            if (in_running_band(line, page.size)) seen.insert(without_digits(line.key));
        for (const QString& key : seen) ++band_pages[key];
    }
    for (RevisionPage& page : pages_)
        for (RevisionLine& line : page.lines)
            line.running = in_running_band(line, page.size) &&
                           band_pages.value(without_digits(line.key)) >= running_min_pages;
}

std::vector<int> pair_copies(const std::vector<LineRef>& old_copies, const std::vector<LineRef>& new_copies,
                             const std::vector<int>& page_map, const RevisionText& old_text,
                             const RevisionText& new_text) {
    // A page apart counts as much as a thousand points down a page.
    constexpr double page_cost = 1000;
    const auto top = [](const RevisionText& text, const LineRef& ref) {
        const RevisionPage& page = text.page(ref.page);
        return unturned(page.lines[ref.line].bounds, page.size, page.rotation).top();
    };
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    pairs.reserve(old_copies.size() * new_copies.size());
    for (size_t i = 0; i < old_copies.size(); ++i) {
        const double old_top = top(old_text, old_copies[i]);
        for (size_t j = 0; j < new_copies.size(); ++j)
            pairs.emplace_back(page_cost * std::abs(page_map[old_copies[i].page] - new_copies[j].page) +
                                   std::abs(top(new_text, new_copies[j]) - old_top),
                               i, j);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> paired(old_copies.size(), -1);
    std::vector<bool> taken(new_copies.size(), false);
    for (const auto& [cost, i, j] : pairs)
        if (paired[i] < 0 && !taken[j]) {
            paired[i] = int(j);
            taken[j] = true;
        }
    return paired;
}

RevisionPair read_revisions(const QString& old_path, const QString& new_path, ExportProgress& progress) {
    // One after the other: MuPDF's allocations take one lock, so two threads reading text side by side
    // take longer than one reading both.
    RevisionPair both;
    both.old_doc = pdf::Document::open(old_path);
    both.new_doc = pdf::Document::open(new_path);
    progress.set_total(both.old_doc->page_count() + both.new_doc->page_count() + 1);
    both.old_text = std::make_unique<RevisionText>(*both.old_doc, &progress);
    if (!progress.cancelled()) both.new_text = std::make_unique<RevisionText>(*both.new_doc, &progress);
    return both;
}

QString RevisionText::clause_at(int page, double y) const {
    if (page < 0 || page >= page_count()) return QString();
    const RevisionLine* nearest = nullptr;
    for (const RevisionLine& line : pages_[page].lines)
        if (!nearest || std::abs(line.bounds.top() - y) < std::abs(nearest->bounds.top() - y))
            nearest = &line;
    return nearest ? nearest->clause : pages_[page].heading_at_top;
}

}  // namespace tallimar
