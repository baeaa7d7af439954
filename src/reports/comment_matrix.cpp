#include "reports/comment_matrix.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>

#include "pdf/document.h"
#include "pdf/office_conversion.h"
#include "pdf/run_limit.h"
#include "reports/clauses.h"
#include "reports/customer_report.h"
#include "reports/report_layout.h"
#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/point_author.h"

namespace tallimar {

namespace {

// Lines further apart than this many line heights are separate columns, not a heading's parts.
constexpr double side_by_side_gap = 4.0;
// A heading is a short line; a longer one that begins with a number is running text.
constexpr int heading_max_length = 120;
// How far from a line of text a point still counts as at it, in the line's own heights: over or
// under it, and beside it.
constexpr double over_or_under_reach = 1.0;
constexpr double beside_reach = 0.5;
// How far above and below a point, in line heights, the text is looked at to tell its column.
constexpr double column_span = 4.0;
// Documents that cannot be read give their rows under every page key that is a page index.
constexpr int unknown_page_count = std::numeric_limits<int>::max() / 2;

bool on_one_baseline(const QRectF& a, const QRectF& b) {
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap > 0.5 * std::min(a.height(), b.height());
}

}  // namespace

QStringList matrix_header(Audience audience, Round round) {
    QStringList header{"Document",     "Point",  "Previous point",   "Page",
                       "Printed page", "Clause", "Text at the point"};
    if (audience == Audience::Internal)
        header << "Internal remark"
               << "Reviewer";
    header << "Response";
    if (round == Round::Next)
        header << "Status"
               << "Customer reply";
    if (round == Round::Next && audience == Audience::Internal) header << "Thread";
    header << "Kind"
           << "Disposition" << matrix_key_title;
    return header;
}

QStringList matrix_cells(const MatrixRow& row, Audience audience, Round round) {
    QStringList cells{row.document,     row.point,  row.previous_point, QString::number(row.page),
                      row.printed_page, row.clause, row.text_at_point};
    if (audience == Audience::Internal) cells << row.internal << row.reviewer;
    cells << row.response;
    if (round == Round::Next) cells << status_text(row.status) << row.customer_reply;
    if (round == Round::Next && audience == Audience::Internal) cells << row.thread;
    cells << kind_text(row.kind) << QString() << row.key;
    return cells;
}

std::vector<PageLine> join_side_by_side(const std::vector<PageLine>& lines) {
    std::vector<PageLine> joined;
    for (const PageLine& line : lines) {
        if (!joined.empty()) {
            PageLine& last = joined.back();
            const double gap = line.bounds.left() - last.bounds.right();
            const double height = std::max(line.bounds.height(), last.bounds.height());
            if (on_one_baseline(last.bounds, line.bounds) && gap > -1.0 && gap < side_by_side_gap * height) {
                last.text = last.text.trimmed() + u' ' + line.text.trimmed();
                last.bounds = last.bounds.united(line.bounds);
                continue;
            }
        }
        joined.push_back(line);
    }
    return joined;
}

bool is_numbered_heading(const QString& line) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{1,3}(\.\d{1,3}){0,5}|[A-Z](\.\d{1,3}){1,5})\.?\s+\p{Lu}.*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString text = line.trimmed();
    if (text.size() > heading_max_length) return false;
    // Table-of-contents entries: leader dots, close or spaced, or an ellipsis.
    static const QRegularExpression leader(QStringLiteral(R"((\.\s?){4,}|\x{2026})"));
    if (leader.match(text).hasMatch()) return false;
    // A sentence or a list item ends like one; a heading does not.
    if (text.endsWith(u'.') || text.endsWith(u',') || text.endsWith(u';') || text.endsWith(u':'))
        return false;
    return pattern.match(text).hasMatch();
}

const PageLine* line_at(const std::vector<PageLine>& lines, QPointF point) {
    // A line is at the point when the point lies on it; when the point is over or under the line
    // (within its horizontal extent) no further from it than the line's height; or when the point
    // is beside the line at its level, give or take half its height (in the margin next to a
    // heading, in the blank after a short line). Beside counts only in the line's column: a line
    // near the point (column_span) that spans the point's x but shares no horizontal extent with
    // the line puts the point in another column (the blank foot of the right column, level with a
    // line of the left one). Of the lines at the point, the nearest in height wins, then the
    // nearest across.
    const auto in_another_column = [&](const PageLine& line) {
        const double span = column_span * line.bounds.height();
        for (const PageLine& other : lines) {
            if (&other == &line || other.text.trimmed().isEmpty()) continue;
            const QRectF& r = other.bounds;
            if (point.x() < r.left() || point.x() > r.right()) continue;
            if (r.top() - point.y() > span || point.y() - r.bottom() > span) continue;
            if (r.right() < line.bounds.left() || r.left() > line.bounds.right()) return true;
        }
        return false;
    };
    const PageLine* best = nullptr;
    double best_dy = 0, best_dx = 0;
    for (const PageLine& line : lines) {
        if (line.text.trimmed().isEmpty()) continue;
        const QRectF& r = line.bounds;
        const double dx = std::max({r.left() - point.x(), point.x() - r.right(), 0.0});
        const double dy = std::max({r.top() - point.y(), point.y() - r.bottom(), 0.0});
        const bool at = dx == 0 ? dy <= over_or_under_reach * r.height()
                                : dy <= beside_reach * r.height() && !in_another_column(line);
        if (at && (!best || dy < best_dy || (dy == best_dy && dx < best_dx))) {
            best = &line;
            best_dy = dy;
            best_dx = dx;
        }
    }
    return best;
}

QString text_at(const std::vector<PageLine>& lines, QPointF point) {
    return PageLayout(lines).text_at(point);
}

namespace {

// The document's pages: a Word or text document's are those of its PDF in the cache, made when it
// was opened in the window; the matrix itself never runs a conversion.
std::unique_ptr<pdf::Document> open_pages_of(const QString& path) {
    if (!pdf::is_converted_document(path)) return pdf::Document::open(path);
    pdf::OfficeConversion settings;
    settings.cache_folder = pdf::default_conversion_cache_folder();
    const QString converted = pdf::cached_converted_pdf(path, settings);
    if (converted.isEmpty()) throw Error("its pages are known once it has been opened in Tallimar");
    return pdf::Document::open_converted(converted, path);
}

// Reads one document's pages lazily, each at most once, and walks its pages in ascending order
// so that the heading in force at the top of a page is known without reading it again.
class DocumentText {
public:
    DocumentText(const QString& path, const QString& name, QStringList& warnings,
                 std::chrono::milliseconds page_budget)
        : name_(name), warnings_(warnings), page_budget_(page_budget) {
        try {
            document_ = open_pages_of(path);
            labels_ = document_->page_labels();
        } catch (const std::exception& error) {
            warnings_ << QStringLiteral("%1: printed pages, clauses and texts left out (%2)")
                             .arg(name, QString::fromUtf8(error.what()));
        }
    }

    int page_count() const { return document_ ? document_->page_count() : unknown_page_count; }
    bool readable() const { return document_ != nullptr; }
    QString label(int page) const { return labels_.value(page); }
    QSizeF page_size(int page) const { return document_->page_size(page); }

    // The page laid out; for the page the walk of heading_before stands at, with the clause
    // carried into it.
    const PageLayout& layout(int page) {
        auto it = pages_.find(page);
        if (it != pages_.end()) return it->second;
        std::vector<PageLine> lines;
        QSizeF size;
        // A page built to hold a reader (forms drawing forms, endless content) ends within its own
        // budget, inside the export's run, and the other pages go on.
        const pdf::RunLimit limit(page_budget_);
        try {
            const pdf::RunScope scope(limit);
            size = document_->page_size(page);
            for (const auto& line : document_->text_lines(page))
                lines.push_back({line.text, line.bounds, line.direction});
        } catch (const std::exception& error) {
            lines.clear();
            switch (limit.outcome()) {
                case pdf::RunLimit::Outcome::Stopped:  // the export was cancelled
                    break;
                case pdf::RunLimit::Outcome::OutOfTime:
                case pdf::RunLimit::Outcome::OutOfMemory:
                    warnings_ << QStringLiteral(
                                     "%1: the text of page %2 was left out: reading it took too %3")
                                     .arg(name_)
                                     .arg(page + 1)
                                     .arg(limit.outcome() == pdf::RunLimit::Outcome::OutOfTime
                                              ? QStringLiteral("long")
                                              : QStringLiteral("much memory"));
                    break;
                case pdf::RunLimit::Outcome::Running:
                    if (!text_failed_)
                        warnings_ << QStringLiteral("%1: the text of some pages could not be read (%2)")
                                         .arg(name_, QString::fromUtf8(error.what()));
                    text_failed_ = true;
                    break;
            }
        }
        return pages_.emplace(page, PageLayout(lines, size, number_)).first->second;
    }

    // The heading in force at the top of page: the last one on the pages before it.
    QString heading_before(int page) {
        for (; scanned_ < page; ++scanned_) {
            const PageLayout& page_layout = layout(scanned_);
            if (!page_layout.clauses().empty()) {
                heading_ = page_layout.clauses().back().title;
                number_ = page_layout.clauses().back().number;
            }
            pages_.erase(scanned_);  // the walk never comes back to a page
        }
        return heading_;
    }

private:
    QString name_;
    QStringList& warnings_;
    std::chrono::milliseconds page_budget_;
    std::unique_ptr<pdf::Document> document_;
    QStringList labels_;
    int scanned_ = 0;
    QString heading_;
    QString number_;
    std::map<int, PageLayout> pages_;
    bool text_failed_ = false;
};

bool is_pdf(const QString& name) { return name.toLower().endsWith(QLatin1String(".pdf")); }

}  // namespace

CommentMatrix build_comment_matrix(const QString& project_path, const QString& internal_ref,
                                   Audience audience, ExportProgress* progress,
                                   std::chrono::milliseconds page_budget, Round round) {
    const ProjectCommentFiles files = gather_comment_files(project_path, internal_ref);
    CommentMatrix matrix;
    matrix.round = round;
    const auto cancelled = [progress] { return progress && progress->cancelled(); };
    if (progress)
        progress->set_total(
            int(std::count_if(files.documents.begin(), files.documents.end(),
                              [](const DocumentCommentFile& file) { return file.superseded_by.isEmpty(); })));
    for (const DocumentCommentFile& file : files.documents) {
        if (cancelled()) return matrix;
        // The newer revision holds the points carried from it: each answer is asked for once.
        if (!file.superseded_by.isEmpty()) continue;
        const CommentStore store(file.content);
        std::unique_ptr<DocumentText> text;
        if (is_pdf(file.document_name))
            text = std::make_unique<DocumentText>(QDir(project_path).filePath(file.document_name),
                                                  file.document_name, matrix.warnings, page_budget);
        const int page_count = text ? text->page_count() : unknown_page_count;
        for (const PagePoints& page : document_points(store, page_count)) {
            if (cancelled()) return matrix;
            const bool readable = text && text->readable();
            QString heading_before;
            if (readable) heading_before = text->heading_before(page.page_index);
            for (const DocumentPoint& point : page.points) {
                if (!in_round(point.status, round)) continue;
                if (audience == Audience::Customer &&
                    (!point.placed || customer_response(point.id, point.response).isEmpty()))
                    continue;
                const QString response = trim_text(point.response);
                MatrixRow row;
                row.document = file.document_name;
                row.point = point.id;
                row.previous_point = point.previous_id;
                row.page = page.page_index + 1;
                row.internal = trim_text(point.internal);
                row.reviewer = reviewer_text(point.created_by, point.edited_by);
                row.response = response;
                row.status = point.status;
                row.kind = point.kind;
                row.customer_reply = trim_text(point.customer_reply);
                row.key = point.key;
                row.thread = point.thread;
                if (readable) row.printed_page = text->label(page.page_index);
                // A carried point still waiting for its place has no text or clause at it yet.
                if (readable && point.placed) {
                    const QSizeF size = text->page_size(page.page_index);
                    const QPointF at(point.norm_x * size.width(), point.norm_y * size.height());
                    const PageLayout& layout = text->layout(page.page_index);
                    row.clause = layout.clause_at(at);
                    if (row.clause.isEmpty()) row.clause = heading_before;
                    row.text_at_point = layout.text_at(at);
                }
                matrix.rows.push_back(std::move(row));
            }
        }
        if (progress) progress->advance();
    }
    return matrix;
}

namespace {

QString csv_field(QString text) {
    if (!text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@' ||
                            text[0] == u'\t' || text[0] == u'\r'))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

QString csv_record(const QStringList& cells) {
    QStringList fields;
    for (const QString& cell : cells) fields << csv_field(cell);
    return fields.join(u',') + QStringLiteral("\r\n");
}

}  // namespace

QByteArray matrix_csv(const CommentMatrix& matrix, Audience audience) {
    QString out = csv_record(matrix_header(audience, matrix.round));
    for (const MatrixRow& row : matrix.rows) out += csv_record(matrix_cells(row, audience, matrix.round));
    return out.toUtf8();
}

}  // namespace tallimar
