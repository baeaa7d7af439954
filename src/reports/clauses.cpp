#include "reports/clauses.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tallimar {

namespace {

// Two columns stand at least this many line heights apart.
constexpr double gutter_width = 1.0;
// The gutter between columns may be crossed by one line in this many of the region's narrow lines
// that stand alone at their height.
constexpr int gutter_crossing_share = 8;
// A line that reaches over more than this share of its region's width is no column's line.
constexpr double column_share = 0.6;
// A number standing alone joins the line that follows it on its baseline within this many heights.
constexpr double number_gap = 6.0;
// Pieces of one line, set apart by less than this many heights, are one line.
constexpr double piece_gap = 0.8;
// Lines of one block follow each other within this many line heights.
constexpr double block_gap = 0.5;
// A line set smaller than this share of the page's usual line height is a footnote's.
constexpr double footnote_size = 0.95;
// Page headers and footers stand in this outer share of the page's height.
constexpr double running_band = 0.08;
// More lines than this are read in their extracted order, without looking for columns or pieces
// of one line.
constexpr size_t column_line_limit = 5000;
constexpr int column_depth_limit = 64;

const QString number_pattern = QStringLiteral(R"((\d{1,3}(?:\.\d{1,3}){0,5}|[A-Z](?:\.\d{1,3}){1,5}))");

bool on_one_baseline(const QRectF& a, const QRectF& b) {
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap > 0.5 * std::min(a.height(), b.height());
}

QString cut(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    QString out = text.left(limit);
    if (out.back().isHighSurrogate()) out.chop(1);
    return out;
}

// text within limit characters, cut after a word and ended with "…" when it is longer.
QString shortened(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    QString out = cut(text, limit - 1);
    const qsizetype blank = out.lastIndexOf(u' ');
    if (blank > limit / 2) out.truncate(blank);
    return out.trimmed() + QChar(0x2026);
}

bool is_bare_number(const QString& text) {
    static const QRegularExpression pattern(u'^' + number_pattern + QStringLiteral(R"(\.?$)"));
    return pattern.match(text.trimmed()).hasMatch();
}

// A page header or footer: a line that carries the page number.
bool is_running_text(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\bpage\s+\d+|\b\d+\s*(of|/)\s*\d+\b|^\W*\d{1,4}\W*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

QString lettered_item(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^\(?([a-z])\)\s+\S)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    return match.hasMatch() ? match.captured(1) + u')' : QString();
}

// The quarter turn, clockwise, that a direction in displayed units is away from left to right.
int quarter_of(QPointF direction) {
    const double angle = std::atan2(direction.y(), direction.x()) * 180 / M_PI;
    return ((int(std::lround(angle / 90)) % 4) + 4) % 4;
}

struct Ordering {
    const std::vector<QRectF>& boxes;
    std::vector<int>& out;

    static double median_height(const std::vector<QRectF>& boxes, const std::vector<int>& lines) {
        std::vector<double> heights;
        heights.reserve(lines.size());
        for (int i : lines) heights.push_back(boxes[i].height());
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        return heights[heights.size() / 2];
    }

    void top_down(std::vector<int> lines) {
        std::stable_sort(lines.begin(), lines.end(), [this](int a, int b) {
            if (on_one_baseline(boxes[a], boxes[b])) return boxes[a].left() < boxes[b].left();
            return boxes[a].top() < boxes[b].top();
        });
        out.insert(out.end(), lines.begin(), lines.end());
    }

    // The widest strip between lines, at least min_width wide, with at least two of them on each
    // side; {0, 0} when there is none.
    std::pair<double, double> widest_gutter(std::vector<int> lines, double min_width) const {
        std::sort(lines.begin(), lines.end(),
                  [this](int a, int b) { return boxes[a].left() < boxes[b].left(); });
        double best_from = 0, best_to = 0;
        double reach = lines.empty() ? 0 : boxes[lines[0]].right();
        for (size_t k = 1; k < lines.size(); ++k) {
            const QRectF& box = boxes[lines[k]];
            if (box.left() - reach >= min_width && box.left() - reach > best_to - best_from) {
                // Sorted by their left ends, the lines before k end by reach and the others begin
                // at box.left() or right of it.
                if (k >= 2 && lines.size() - k >= 2) {
                    best_from = reach;
                    best_to = box.left();
                }
            }
            reach = std::max(reach, box.right());
        }
        return {best_from, best_to};
    }

    // The lines that share their height on the page with another line: those of columns side by
    // side do, a centred footer or a heading between the columns' parts stands alone.
    std::vector<int> beside_others(const std::vector<int>& lines) const {
        std::vector<int> by_top = lines;
        std::sort(by_top.begin(), by_top.end(),
                  [this](int a, int b) { return boxes[a].top() < boxes[b].top(); });
        std::vector<bool> beside(by_top.size(), false);
        for (size_t i = 0; i < by_top.size(); ++i)
            for (size_t k = i + 1; k < by_top.size() && boxes[by_top[k]].top() < boxes[by_top[i]].bottom();
                 ++k)
                beside[i] = beside[k] = true;
        std::vector<int> out;
        for (size_t i = 0; i < by_top.size(); ++i)
            if (beside[i]) out.push_back(by_top[i]);
        return out;
    }

    // Columns side by side are read one after the other, left first; lines that cross the gutter
    // between them cut the region into bands read from the top, each band looked at again.
    void region(std::vector<int> lines, int depth) {
        if (lines.size() < 4 || depth > column_depth_limit) return top_down(std::move(lines));
        const double height = median_height(boxes, lines);
        double left = boxes[lines[0]].left(), right = boxes[lines[0]].right();
        for (int i : lines) {
            left = std::min(left, boxes[i].left());
            right = std::max(right, boxes[i].right());
        }
        std::vector<int> narrow;
        for (int i : lines)
            if (boxes[i].width() <= column_share * (right - left)) narrow.push_back(i);
        std::pair<double, double> gutter = widest_gutter(narrow, gutter_width * height);
        if (gutter.second <= gutter.first) {
            // A line alone at its height (a centred footer, a short heading between the columns'
            // parts) may cross the gutter; a few such lines cut the columns into bands below.
            gutter = widest_gutter(beside_others(narrow), gutter_width * height);
            const int few = std::max(1, int(narrow.size()) / gutter_crossing_share);
            const auto crossing = std::count_if(narrow.begin(), narrow.end(), [&](int i) {
                return boxes[i].left() < gutter.second && boxes[i].right() > gutter.first;
            });
            if (crossing > few) gutter = {0, 0};
        }
        const double best_from = gutter.first, best_to = gutter.second;
        if (best_to <= best_from) return top_down(std::move(lines));
        const auto crosses = [&](int i) { return boxes[i].left() < best_to && boxes[i].right() > best_from; };
        if (std::none_of(lines.begin(), lines.end(), crosses)) {
            std::vector<int> left_side, right_side;
            for (int i : lines) (boxes[i].right() <= best_from ? left_side : right_side).push_back(i);
            region(std::move(left_side), depth + 1);
            region(std::move(right_side), depth + 1);
            return;
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [this](int a, int b) { return boxes[a].top() < boxes[b].top(); });
        std::vector<int> band;
        for (int i : lines) {
            if (!crosses(i)) {
                band.push_back(i);
                continue;
            }
            region(std::move(band), depth + 1);
            band.clear();
            out.push_back(i);
        }
        region(std::move(band), depth + 1);
    }
};

}  // namespace

QString clause_number(const QString& line) {
    const QString text = line.trimmed();
    static const QRegularExpression leader(QStringLiteral(R"((\.\s?){4,}|\x{2026})"));
    if (text.isEmpty() || leader.match(text).hasMatch()) return QString();
    static const QRegularExpression item(u'^' + number_pattern + QStringLiteral(R"(\s+\(?([a-z])\)\s+\S)"));
    if (const QRegularExpressionMatch match = item.match(text); match.hasMatch())
        return match.captured(1) + u' ' + match.captured(2) + u')';
    static const QRegularExpression heading(u'^' + number_pattern + QStringLiteral(R"(\.?\s)"));
    if (is_numbered_heading(text)) return heading.match(text).captured(1);
    // A clause line: a number of two levels or more, then its text.
    static const QRegularExpression clause_line(
        QStringLiteral(R"(^(\d{1,3}(?:\.\d{1,3}){1,5}|[A-Z](?:\.\d{1,3}){1,5})\s+\p{Lu})"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (const QRegularExpressionMatch match = clause_line.match(text); match.hasMatch())
        return match.captured(1);
    return QString();
}

namespace {

// p on a page read turned by quarter quarter turns, as on the page set upright.
QPointF turned_upright(QPointF p, int quarter) {
    switch (quarter) {
        case 1:
            return {p.y(), -p.x()};
        case 2:
            return {-p.x(), -p.y()};
        case 3:
            return {-p.y(), p.x()};
        default:
            return p;
    }
}

QRectF turned_upright(const QRectF& r, int quarter) {
    return QRectF(turned_upright(r.topLeft(), quarter), turned_upright(r.bottomRight(), quarter))
        .normalized();
}

}  // namespace

QPointF PageLayout::upright(QPointF p) const { return turned_upright(p, quarter_); }

QRectF PageLayout::upright(const QRectF& r) const { return turned_upright(r, quarter_); }

QString running_text_key(const QString& text) {
    QString key = text.simplified();
    if (!clause_number(key).isEmpty()) return key;
    static const QRegularExpression figures(QStringLiteral(R"(\d+)"));
    return key.replace(figures, QStringLiteral("0"));
}

namespace {

// The page reads the way most of its text runs; text set another way (a stamp, a turned table's
// label) is left out.
int reading_quarter(const std::vector<PageLine>& lines) {
    double weight[4] = {0, 0, 0, 0};
    for (const PageLine& line : lines) weight[quarter_of(line.direction)] += line.text.trimmed().size();
    return int(std::max_element(weight, weight + 4) - weight);
}

bool in_outer_band(const QRectF& box, const QRectF& page_box) {
    const double band = running_band * page_box.height();
    return box.bottom() <= page_box.top() + band || box.top() >= page_box.bottom() - band;
}

}  // namespace

QStringList outer_band_texts(const std::vector<PageLine>& lines, QSizeF page) {
    QStringList texts;
    if (page.isEmpty()) return texts;
    const int quarter = reading_quarter(lines);
    const auto upright = [quarter](const QRectF& r) { return turned_upright(r, quarter); };
    const QRectF page_box = upright(QRectF(QPointF(0, 0), page));
    for (const PageLine& line : lines)
        if (quarter_of(line.direction) == quarter && !line.text.trimmed().isEmpty() &&
            in_outer_band(upright(line.bounds), page_box))
            texts << running_text_key(line.text);
    return texts;
}

RunningTexts repeated_running_texts(const std::vector<QStringList>& band_texts) {
    QHash<QString, int> pages;
    for (const QStringList& texts : band_texts) {
        const QSet<QString> once(texts.begin(), texts.end());
        for (const QString& text : once) ++pages[text];
    }
    RunningTexts repeated;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        if (it.value() >= 3) repeated.insert(it.key());
    return repeated;
}

PageLayout::PageLayout(const std::vector<PageLine>& page_lines, QSizeF page, const QString& carried_number,
                       const RunningTexts& running_texts) {
    quarter_ = reading_quarter(page_lines);

    struct Piece {
        QString text;
        QRectF box, shown;
        bool repeated = false;  // one of the document's running texts
    };
    std::vector<Piece> pieces;
    for (const PageLine& line : page_lines)
        if (quarter_of(line.direction) == quarter_ && !line.text.trimmed().isEmpty())
            pieces.push_back({line.text.simplified(), upright(line.bounds), line.bounds,
                              running_texts.contains(running_text_key(line.text))});
    // A clause number set apart from its title, and pieces of one line, are one line.
    std::vector<bool> joined(pieces.size(), false);
    for (size_t i = 0; i < pieces.size() && pieces.size() <= column_line_limit; ++i) {
        if (joined[i]) continue;
        for (bool grew = true; grew;) {
            grew = false;
            int next = -1;
            for (size_t k = 0; k < pieces.size(); ++k) {
                if (k == i || joined[k] || !on_one_baseline(pieces[i].box, pieces[k].box)) continue;
                const double gap = pieces[k].box.left() - pieces[i].box.right();
                const double height = std::max(pieces[i].box.height(), pieces[k].box.height());
                const double limit = (is_bare_number(pieces[i].text) ? number_gap : piece_gap) * height;
                if (gap > -1.0 && gap < limit &&
                    (next < 0 || pieces[k].box.left() < pieces[size_t(next)].box.left()))
                    next = int(k);
            }
            if (next >= 0) {
                Piece& into = pieces[i];
                into.text += u' ' + pieces[size_t(next)].text;
                into.box = into.box.united(pieces[size_t(next)].box);
                into.shown = into.shown.united(pieces[size_t(next)].shown);
                into.repeated = into.repeated || pieces[size_t(next)].repeated;
                joined[size_t(next)] = true;
                grew = true;
            }
        }
    }
    std::vector<QRectF> boxes;
    std::vector<Piece> kept;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!joined[i]) {
            boxes.push_back(pieces[i].box);
            kept.push_back(std::move(pieces[i]));
        }
    std::vector<int> order;
    std::vector<int> all(kept.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    Ordering ordering{boxes, order};
    if (kept.size() > column_line_limit)
        order = all;
    else
        ordering.region(all, 0);

    const QRectF page_box = upright(QRectF(QPointF(0, 0), page));
    const auto running = [&](const Piece& piece) {
        return !page.isEmpty() && in_outer_band(piece.box, page_box) &&
               (piece.repeated || is_running_text(piece.text));
    };

    // A page header or footer is the whole row of the one that carries the page number.
    std::vector<bool> is_running_line(kept.size(), false);
    for (size_t i = 0; i < kept.size(); ++i)
        if (running(kept[i]))
            for (size_t k = 0; k < kept.size(); ++k)
                if (k == i || on_one_baseline(kept[i].box, kept[k].box)) is_running_line[k] = true;

    // Blocks: lines that follow each other closely in one column, in one size.
    std::vector<bool> runs;
    for (int i : order) {
        const Piece& piece = kept[size_t(i)];
        const bool is_running = is_running_line[size_t(i)];
        bool starts = true;
        if (!blocks_.empty() && !lines_.empty() && !runs.back() && !is_running) {
            const Line& previous = lines_.back();
            const double height = previous.box.height();
            const double gap = piece.box.top() - previous.box.bottom();
            starts = gap < -0.3 * height || gap > block_gap * height ||
                     piece.box.left() >= previous.box.right() || piece.box.right() <= previous.box.left() ||
                     std::abs(piece.box.height() - height) > 0.25 * height ||
                     // A heading ends its block, unless its words go on in the next line ("... range from
                     // -20" then "°C to 40 °C", "... of stainless steel" then "316L").
                     (is_numbered_heading(previous.text) && piece.text[0].isUpper()) ||
                     !clause_number(piece.text).isEmpty() || !lettered_item(piece.text).isEmpty();
        }
        if (starts) blocks_.push_back({});
        Block& block = blocks_.back();
        Line line{piece.text, piece.box, int(blocks_.size()) - 1, 0};
        if (block.lines.empty()) {
            block.box = piece.box;
        } else {
            block.box = block.box.united(piece.box);
            // A word broken at the end of a line is put together again.
            if (block.text.endsWith(u'-') && block.text.size() > 1 &&
                block.text[block.text.size() - 2].isLetter() && piece.text[0].isLower())
                block.text.chop(1);
            else
                block.text += u' ';
        }
        line.start = int(block.text.size());
        block.text += piece.text;
        block.lines.push_back(int(lines_.size()));
        lines_.push_back(std::move(line));
        runs.push_back(is_running);
        shown_.push_back(piece.shown);
    }

    // Clauses, in reading order.
    const double body_height = boxes.empty() ? 0 : Ordering::median_height(boxes, all);
    QString base = carried_number;
    if (const qsizetype blank = base.indexOf(u' '); blank >= 0) base.truncate(blank);
    std::vector<QString> texts;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        Block& block = blocks_[b];
        const int first = block.lines.front();
        if (runs[size_t(first)]) {
            block.clause = clauses_.empty() ? -1 : int(clauses_.size()) - 1;
            block.running = true;
            continue;
        }
        const QString& first_text = lines_[size_t(first)].text;
        QString number = clause_number(first_text);
        // A footnote begins with its number too, set smaller than the text around it.
        if (!number.isEmpty() && !number.contains(u'.') && !number.contains(u' ') &&
            lines_[size_t(first)].box.height() < footnote_size * body_height)
            number.clear();
        if (number.isEmpty() && !base.isEmpty()) {
            const QString item = lettered_item(first_text);
            if (!item.isEmpty()) number = base + u' ' + item;
        }
        if (!number.isEmpty()) {
            Clause clause;
            clause.number = number;
            const bool heading = is_numbered_heading(first_text) && block.lines.size() == 1;
            const bool item = clause_number(first_text).isEmpty();  // a lettered item: its number said
            clause.title = heading
                               ? first_text
                               : shortened(item ? base + u' ' + block.text : block.text, clause_title_limit);
            static const QRegularExpression numbering(QStringLiteral(R"(^\S+\s+)"));
            static const QRegularExpression item_numbering(u'^' + number_pattern +
                                                           QStringLiteral(R"(?\s*\(?[a-z]\)\s+)"));
            clause.heading = clause.title;
            clause.heading.remove(number.endsWith(u')') ? item_numbering : numbering);
            base = number.section(u' ', 0, 0);
            clause.bounds = shown_[size_t(first)];
            clauses_.push_back(std::move(clause));
            texts.emplace_back();
            block.starts_clause = true;
        }
        block.clause = clauses_.empty() ? -1 : int(clauses_.size()) - 1;
        QString& text = block.clause < 0 ? leading_ : texts[size_t(block.clause)];
        if (!text.isEmpty()) text += u'\n';
        text += block.text;
    }
    for (size_t c = 0; c < clauses_.size(); ++c) clauses_[c].text = shortened(texts[c], clause_text_limit);
    leading_ = shortened(leading_, clause_text_limit);

    upright_lines_.reserve(lines_.size());
    for (const Line& line : lines_) upright_lines_.push_back({line.text, line.box});
}

int PageLayout::block_at(QPointF point, int* line) const {
    const PageLine* at = line_at(upright_lines_, point);
    if (!at) return -1;
    *line = int(at - upright_lines_.data());
    return lines_[size_t(*line)].block;
}

int PageLayout::clause_index_at(QPointF displayed) const {
    const QPointF point = upright(displayed);
    int line = -1;
    if (const int block = block_at(point, &line); block >= 0) return blocks_[size_t(block)].clause;
    // Off the text: the last block above the point in reading order, in the point's own column or
    // one left of it, if there is one.
    int in_column = -1, any = -1;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        if (block.running || block.box.top() > point.y()) continue;
        any = int(b);
        // A block that begins right of the point stands in a column further right.
        const double reach = lines_[size_t(block.lines.front())].box.height();
        if (point.x() >= block.box.left() - reach) in_column = int(b);
    }
    const int block = in_column >= 0 ? in_column : any;
    return block < 0 ? -1 : blocks_[size_t(block)].clause;
}

QString PageLayout::clause_at(QPointF point) const {
    const int index = clause_index_at(point);
    return index < 0 ? QString() : clauses_[size_t(index)].title;
}

QString PageLayout::last_clause() const { return clauses_.empty() ? QString() : clauses_.back().title; }

QString PageLayout::text_at(QPointF displayed) const {
    const QPointF point = upright(displayed);
    int index = -1;
    const int b = block_at(point, &index);
    if (b < 0) return QString();
    const Block& block = blocks_[size_t(b)];
    if (block.starts_clause && block.text.size() <= matrix_text_limit) return block.text;
    // The sentence under the point: where the point stands along its line, its character there.
    const Line& line = lines_[size_t(index)];
    const double along = line.box.width() > 0 ? (point.x() - line.box.left()) / line.box.width() : 0;
    const int at =
        line.start + int(std::clamp(along, 0.0, 1.0) * double(std::max<qsizetype>(line.text.size() - 1, 0)));
    const QString& text = block.text;
    // A sentence ends with ".", "?" or "!" after a word, before a blank and a capital letter or digit.
    const auto ends_at = [&text](qsizetype k) {  // the blank at k follows a sentence's end
        if (k < 2 || k + 1 >= text.size() || text[k] != u' ') return false;
        const QChar mark = text[k - 1];
        if (mark != u'.' && mark != u'?' && mark != u'!') return false;
        const QChar before = text[k - 2];
        const QChar after = text[k + 1];
        return (before.isLetter() || before == u')') && (after.isUpper() || after.isDigit());
    };
    qsizetype from = at;
    while (from > 0 && !ends_at(from - 1)) --from;
    qsizetype to = at;
    while (to < text.size() && !ends_at(to)) ++to;
    return cut(text.mid(from, to - from).trimmed(), matrix_text_limit);
}

}  // namespace tallimar
