/*
 * Builds one compliance statement from the documents and comment points of a project, and turns it
 * into table rows for a workbook and placed strings for a PDF. build_compliance_statement chooses
 * the documents, reads each PDF through PdfPages and has its points hung on the clause they stand
 * in, or on a row for their page. The rows of a document are appended together, and the PDF
 * layouts rely on that to print its heading once. The deviation list has no data of its own: its
 * entries point into the statement, which must outlive them. TableLayout places the strings from a
 * running height and opens pages as they fill.
 */
#include "reports/compliance_outputs.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#include "pdf/document.h"
#include "pdf/run_limit.h"
#include "project/document_register.h"
#include "reports/clauses.h"
#include "reports/customer_report.h"
#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/naming.h"

namespace tallimar {

namespace {

using pdf::StandardFont;

// Documents that cannot be read give their rows under every page key that is a page index.
constexpr int unknown_page_count = std::numeric_limits<int>::max() / 2;

// Goes by the name alone, in any letter case, so "SPEC.PDF" counts. Whether the content is a PDF
// shows when PdfPages opens it.
bool is_pdf(const QString& name) { return name.toLower().endsWith(QLatin1String(".pdf")); }

// The page number counts from 1. A printed label wins over it: page 4 labelled "iv" gives "iv",
// and without a label "4".
QString page_text(int page, const QString& printed_page) {
    return printed_page.isEmpty() ? QString::number(page) : printed_page;
}

// text within limit characters, cut after a word and ended with "…" when it is longer.
QString shortened(const QString& text, int limit) {
    // A text of exactly limit characters is returned whole. The limit must be at least 2, since
    // the cut below keeps limit - 1 characters and looks at the last of them.
    if (text.size() <= limit) return text;
    QString out = text.left(limit - 1);
    // A cut between the two halves of a surrogate pair would leave a broken character, so the
    // first half goes too.
    if (out.back().isHighSurrogate()) out.chop(1);
    const qsizetype blank = out.lastIndexOf(u' ');
    // The cut moves back to a blank only in the second half. With a limit of 20, a blank at 15 is
    // used, but one at 4 is not, as that would throw away most of the text.
    if (blank > limit / 2) out.truncate(blank);
    return out.trimmed() + QChar(0x2026);
}

// A clause's text with the start of the next page, where the clause runs on: whatever of it fits.
void run_on(StatementClause& clause, const QString& leading) {
    // A text ending in "…" counts as already cut. Adding the next page's text would hide the gap
    // between them.
    if (leading.isEmpty() || clause.text.endsWith(QChar(0x2026))) return;
    clause.text =
        shortened(clause.text.isEmpty() ? leading : clause.text + u'\n' + leading, clause_text_limit);
}

// Reads the pages of one PDF of the project, each within its budget; what cannot be read is said
// in warnings once.
class PdfPages {
public:
    // A file that does not open is no error for the caller: document_ stays null, the reason goes
    // into warnings, and readable() tells the two cases apart. The warnings list is borrowed and
    // must outlive this object.
    PdfPages(const QString& path, const QString& name, QStringList& warnings,
             std::chrono::milliseconds page_budget)
        : name_(name), warnings_(warnings), page_budget_(page_budget) {
        try {
            document_ = pdf::Document::open(path);
            labels_ = document_->page_labels();
        } catch (const std::exception& error) {
            warnings_ << QStringLiteral("%1: clauses and printed pages left out (%2)")
                             .arg(name, QString::fromUtf8(error.what()));
        }
    }

    bool readable() const { return document_ != nullptr; }
    // Without a document this is the large unknown_page_count, so that customer_points can keep
    // points on any page index. It is no count to loop over.
    int page_count() const { return document_ ? document_->page_count() : unknown_page_count; }
    // An index without a label gives an empty string, which page_text turns into the plain page
    // number.
    QString label(int page) const { return labels_.value(page); }

    // Every page's lines read once, and the texts repeated in the pages' outer bands found among
    // them, before any page is laid out.
    void read_pages(const ExportProgress* progress) {
        // Call this only when readable() is true: otherwise the page count is the large unknown
        // one and read_page has no document to ask. From here on lines_ and sizes_ are both
        // indexed by page.
        lines_.assign(size_t(std::max(page_count(), 0)), {});
        sizes_.assign(lines_.size(), QSizeF());
        std::vector<QStringList> bands;
        for (int page = 0; page < int(lines_.size()); ++page) {
            // Leaves running_ empty. add_pdf_document asks the same progress again before it lays
            // out a page.
            if (progress && progress->cancelled()) return;
            read_page(page);
            bands.push_back(outer_band_texts(lines_[size_t(page)], sizes_[size_t(page)]));
        }
        // Whether a text repeats is known only once the bands of all pages are there, so this
        // cannot move into the loop.
        running_ = repeated_running_texts(bands);
    }

    // The page laid out, the clause numbered carried_number in force at its top.
    PageLayout layout(int page, const QString& carried_number, QSizeF* size) const {
        *size = sizes_[size_t(page)];
        // Needs read_pages to have run, since the lines, the sizes and the running texts all come
        // from there.
        return PageLayout(lines_[size_t(page)], *size, carried_number, running_);
    }

private:
    // Reads one page into lines_ and sizes_ and lets no std::exception out, so one bad page costs
    // its own text and not the document.
    void read_page(int page) {
        std::vector<PageLine>& lines = lines_[size_t(page)];
        // A page built to hold a reader ends within its own budget, and the other pages go on.
        const pdf::RunLimit limit(page_budget_);
        try {
            const pdf::RunScope scope(limit);
            // The size is read before the lines, so it is kept when the lines fail and the points
            // of the page can still be placed.
            sizes_[size_t(page)] = document_->page_size(page);
            for (const auto& line : document_->text_lines(page))
                lines.push_back({line.text, line.bounds, line.direction});
        } catch (const std::exception& error) {
            // Lines gathered before the failure are dropped, so a page has all its text or none of
            // it.
            lines.clear();
            const auto outcome = limit.outcome();
            if (outcome == pdf::RunLimit::Outcome::OutOfTime ||
                outcome == pdf::RunLimit::Outcome::OutOfMemory)
                warnings_ << QStringLiteral("%1: the text of page %2 was left out: reading it took too %3")
                                 .arg(name_)
                                 .arg(page + 1)
                                 .arg(outcome == pdf::RunLimit::Outcome::OutOfTime
                                          ? QStringLiteral("long")
                                          : QStringLiteral("much memory"));
            else if (outcome == pdf::RunLimit::Outcome::Running && !text_failed_) {
                // The limit had not ended the reading, so the error is the page's own. This is
                // said once per document, for the first such page, while pages that ran out of
                // time or memory are each named above.
                warnings_ << QStringLiteral("%1: the text of some pages could not be read (%2)")
                                 .arg(name_, QString::fromUtf8(error.what()));
                text_failed_ = true;
            }
        }
    }

    QString name_;
    QStringList& warnings_;
    std::chrono::milliseconds page_budget_;
    std::unique_ptr<pdf::Document> document_;
    QStringList labels_;
    bool text_failed_ = false;
    std::vector<std::vector<PageLine>> lines_;
    std::vector<QSizeF> sizes_;
    RunningTexts running_;
};

// A point together with its place on the page, given as fractions of the page's width and height.
// The place is needed only until the clause is found and does not go into the statement.
struct CustomerPoint {
    StatementPoint point;
    double norm_x = 0;
    double norm_y = 0;
};

// The customer's points of a document by page index: placed points with something to tell.
std::map<int, std::vector<CustomerPoint>> customer_points(const Json* content, int page_count) {
    std::map<int, std::vector<CustomerPoint>> pages;
    // A PDF without a comment file comes with null content and simply has no points.
    if (!content) return pages;
    for (const PagePoints& page : document_points(CommentStore(*content), page_count)) {
        for (const DocumentPoint& point : page.points) {
            if (!point.placed) continue;
            const QString response = customer_response_text(point.id, point.response);
            // A plain comment without a response has nothing to tell the customer. The other kinds
            // stay even without one, because the kind alone decides the compliance of the clause.
            if (point.kind == PointKind::Comment && response.isEmpty()) continue;
            // The map key counts pages from 0, the point's own page from 1. The two empty strings
            // are filled in by add_pdf_document; for a document that cannot be read they stay
            // empty.
            pages[page.page_index].push_back(
                {{point.id, point.kind, page.page_index + 1, QString(), response, QString()},
                 point.norm_x,
                 point.norm_y});
        }
    }
    return pages;
}

// Makes a row that stands for a page and not for a clause. Its number stays empty, and that is how
// quoted_text, clause_title and add_pdf_document recognise it. Page index 4 without a label gives
// the heading "Page 5".
StatementClause page_row(const QString& document, int page, const QString& printed_page) {
    StatementClause row;
    row.document = document;
    row.heading = QStringLiteral("Page ") + page_text(page + 1, printed_page);
    row.page = page + 1;
    row.printed_page = printed_page;
    return row;
}

// A document that cannot be read as a PDF: a row for each page with points.
void add_unread_document(std::vector<StatementClause>& rows, const QString& document,
                         const std::map<int, std::vector<CustomerPoint>>& points) {
    // The map is ordered by page index, so the rows come in page order.
    for (const auto& [page, list] : points) {
        StatementClause row = page_row(document, page, QString());
        for (const CustomerPoint& point : list) row.points.push_back(point.point);
        rows.push_back(std::move(row));
    }
}

// Adds a row per clause of the document and hangs each point on one row: the clause it stands in,
// else the clause carried on from an earlier page, else a row for its page. If no clause has a
// number, these rows are replaced by one row for each page.
void add_pdf_document(std::vector<StatementClause>& rows, const QString& document, PdfPages& pages,
                      std::map<int, std::vector<CustomerPoint>>& points, const ExportProgress* progress) {
    // Marks where this document's rows begin, so that the fallback at the end looks at and removes
    // no rows of the documents before it.
    const size_t first = rows.size();
    std::vector<std::vector<StatementPoint>> pages_points;  // for a document without clauses
    int in_force = -1;                                      // the row of the clause carried on
    QString carried_number;
    pages.read_pages(progress);
    const int page_count = pages.page_count();
    for (int page = 0; page < page_count; ++page) {
        if (progress && progress->cancelled()) return;
        QSizeF size;
        const PageLayout layout = pages.layout(page, carried_number, &size);
        const QString label = pages.label(page);
        // The text above the first clause of this page belongs to the clause still open. That
        // clause is kept as an index, as a pointer would dangle once rows grows.
        if (in_force >= 0) run_on(rows[size_t(in_force)], layout.leading_text());

        // Adds an empty list for a page without points, which is why the map is not const here.
        std::vector<CustomerPoint>& here = points[page];
        std::vector<int> at(here.size());
        bool before_any = false;
        for (size_t i = 0; i < here.size(); ++i) {
            here[i].point.printed_page = label;
            // Turns the fractions into page coordinates: 0.5 on a page 600 wide is 300.
            const QPointF point(here[i].norm_x * size.width(), here[i].norm_y * size.height());
            // An index into layout.clauses(), or a negative number when the point stands in none
            // of this page's clauses.
            at[i] = layout.clause_index_at(point);
            // Quoted in the deviation list for a point that stands in no clause.
            here[i].point.text_at_point = layout.text_at(point);
            if (at[i] < 0 && in_force < 0) before_any = true;
        }
        // One entry is added for each page, with or without points, so the index is the page. The
        // points are copied after their label and text have been filled in, and the copies serve
        // the page rows below.
        pages_points.emplace_back();
        for (const CustomerPoint& point : here) pages_points.back().push_back(point.point);
        // Points before the document's first clause stand in a row for their page, ahead of its clauses.
        const int page_row_index = before_any ? int(rows.size()) : -1;
        if (before_any) rows.push_back(page_row(document, page, label));
        // Taken after the page row has been added. With 10 rows so far and a page row at 10, the
        // clauses start at 11, and a point in clause 2 of the page goes to row 13.
        const int first_clause = int(rows.size());
        for (const Clause& clause : layout.clauses()) {
            StatementClause row;
            row.document = document;
            row.number = clause.number;
            row.heading = clause.heading.isEmpty() ? clause.title : clause.heading;
            row.text = clause.text;
            row.page = page + 1;
            row.printed_page = label;
            rows.push_back(std::move(row));
        }
        for (size_t i = 0; i < here.size(); ++i) {
            // in_force is still the clause of an earlier page here, as it is updated after this
            // loop. If both tests fail, before_any was set for this very point, so page_row_index
            // is a real row and not -1.
            const int row = at[i] >= 0 ? first_clause + at[i] : in_force >= 0 ? in_force : page_row_index;
            rows[size_t(row)].points.push_back(here[i].point);
        }
        // A page without clauses changes nothing, so a clause can run on over several pages. The
        // page's clauses were added last, so the last row is its last clause.
        if (!layout.clauses().empty()) {
            in_force = int(rows.size()) - 1;
            carried_number = layout.clauses().back().number;
        }
    }
    // Without a single numbered clause the document is answered page by page.
    const bool has_clauses = std::any_of(rows.begin() + std::ptrdiff_t(first), rows.end(),
                                         [](const StatementClause& row) { return !row.number.isEmpty(); });
    if (has_clauses) return;
    // Drops the rows made so far, page rows included. No point is lost, because pages_points holds
    // a copy of each.
    rows.resize(first);
    // Here a page without points gets a row too and reads as "Complies", unlike in
    // add_unread_document.
    for (int page = 0; page < page_count; ++page) {
        StatementClause row = page_row(document, page, pages.label(page));
        row.points = std::move(pages_points[size_t(page)]);
        rows.push_back(std::move(row));
    }
}

}  // namespace

QString compliance_text(Compliance compliance) {
    switch (compliance) {
        case Compliance::Complies:
            return QStringLiteral("Complies");
        case Compliance::CompliesSeeRemark:
            return QStringLiteral("Complies (see remark)");
        case Compliance::Clarification:
            return QStringLiteral("Clarification");
        case Compliance::Alternative:
            return QStringLiteral("Alternative");
        case Compliance::Deviation:
            return QStringLiteral("Deviation");
    }
    // Reached only for a value that is none of the enumerators above.
    return {};
}

// The strongest kind decides: a comment, a clarification and a deviation together give Deviation,
// and comments alone give CompliesSeeRemark. std::max compares the enumerators themselves, so
// Compliance has to be declared from the weakest to the strongest.
Compliance compliance_of(const std::vector<PointKind>& kinds) {
    if (kinds.empty()) return Compliance::Complies;
    Compliance strongest = Compliance::CompliesSeeRemark;
    for (const PointKind kind : kinds) {
        const Compliance of_kind = kind == PointKind::Deviation       ? Compliance::Deviation
                                   : kind == PointKind::Alternative   ? Compliance::Alternative
                                   : kind == PointKind::Clarification ? Compliance::Clarification
                                                                      : Compliance::CompliesSeeRemark;
        strongest = std::max(strongest, of_kind);
    }
    return strongest;
}

Compliance StatementClause::compliance() const {
    std::vector<PointKind> kinds;
    for (const StatementPoint& point : points) kinds.push_back(point.kind);
    return compliance_of(kinds);
}

// For a page row this is the heading alone, such as "Page 5".
QString StatementClause::clause_title() const { return number.isEmpty() ? heading : number + u' ' + heading; }

// Collects the documents first and then reads them one by one into a single statement. A document
// that fails adds a warning and the next one follows. When cancelled it returns what it has so
// far, so the caller must ask progress before using the result.
ComplianceStatement build_compliance_statement(const QString& project_path, const QString& internal_ref,
                                               ExportProgress* progress,
                                               std::chrono::milliseconds page_budget) {
    const ProjectCommentFiles files = gather_comment_files(project_path, internal_ref);
    ComplianceStatement statement;
    statement.unattributed = files.unattributed;
    statement.log = files.warnings;
    // Points into files.documents, and the list of documents below points to the content there, so
    // files must stay alive and unchanged until the last document is done.
    std::map<QString, const DocumentCommentFile*> by_name;
    for (const DocumentCommentFile& file : files.documents) by_name[file.document_name] = &file;

    // Every current document of the project: a PDF is answered clause by clause even without
    // points, another document only where it has points.
    const DocumentRegister document_register = read_document_register(project_path);
    std::vector<std::pair<QString, const Json*>> documents;
    for (const QString& name : unsorted_listing(project_path)) {
        if (!is_specification_document(name)) continue;
        const auto file = by_name.find(name);
        if (file != by_name.end()) {
            // A superseded document is left out even when it has points.
            if (!file->second->superseded_by.isEmpty()) continue;
            documents.emplace_back(name, &file->second->content);
        } else if (is_pdf(name) && superseding_document(document_register, project_path, name).isEmpty()) {
            // The null content stands for no comment file: the PDF still gets its clauses, with no
            // points on them.
            documents.emplace_back(name, nullptr);
        }
    }
    // The total is known only after the choice above. The loop then advances once for each
    // document, whether it could be read or not.
    if (progress) progress->set_total(int(documents.size()));
    for (const auto& [name, content] : documents) {
        if (progress && progress->cancelled()) return statement;
        std::unique_ptr<PdfPages> pages;
        if (is_pdf(name))
            pages = std::make_unique<PdfPages>(QDir(project_path).filePath(name), name, statement.warnings,
                                               page_budget);
        // The real page count is passed for a PDF that opened. In the other cases the unknown
        // count lets points on any page index through.
        auto points = customer_points(content, pages ? pages->page_count() : unknown_page_count);
        // A PDF that did not open is treated like a document of another type: only its pages with
        // points get rows.
        if (pages && pages->readable())
            add_pdf_document(statement.clauses, name, *pages, points, progress);
        else
            add_unread_document(statement.clauses, name, points);
        if (progress) progress->advance();
    }
    return statement;
}

// One entry for each point that is not a plain comment, in the order of the statement, so a clause
// with two deviations comes twice. The entries hold pointers into the statement and are valid only
// while it lives unchanged.
std::vector<DeviationEntry> deviation_entries(const ComplianceStatement& statement) {
    std::vector<DeviationEntry> entries;
    for (const StatementClause& clause : statement.clauses)
        for (const StatementPoint& point : clause.points)
            if (point.kind != PointKind::Comment) entries.push_back({&clause, &point});
    return entries;
}

// Only the project name goes through the filter; the prefix and the extension are added as they
// are.
QString compliance_statement_file_name(const QString& project_name, const QString& extension) {
    return QStringLiteral("Compliance_Statement_") + filter_file_name(project_name) + extension;
}

QString deviation_list_file_name(const QString& project_name, const QString& extension) {
    return QStringLiteral("Deviations_") + filter_file_name(project_name) + extension;
}

QString compliance_statement_title(const QString& project_name) {
    return QStringLiteral("Compliance Statement: ") + project_name;
}

QString deviation_list_title(const QString& project_name) {
    return QStringLiteral("Deviations: ") + project_name;
}

namespace {

// "Point 3.2, page 12": a point's id never stands alone, where it reads like a clause number.
QString point_place(const StatementPoint& point) {
    // Both values are filled in by one arg() call, so a "%2" within an id is not taken for a place
    // to fill.
    return QStringLiteral("Point %1, page %2").arg(point.id, page_text(point.page, point.printed_page));
}

// The text a deviation quotes: its clause's own text, or for a page row the sentence at the point.
QString quoted_text(const DeviationEntry& entry) {
    // A clause without text gives an empty string, and so does a page row of a document that could
    // not be read. The PDF layout then leaves the quotation out.
    return entry.clause->number.isEmpty() ? entry.point->text_at_point : entry.clause->text;
}

}  // namespace

// The seven names must stay in the order of the cells in compliance_statement_rows.
QStringList compliance_statement_header() {
    return {"Document", "Clause", "Heading", "Printed page", "Compliance", "Points", "Response"};
}

// One row for each clause, including those that simply comply. The points of a clause share one
// cell, a line each, and their responses share another, set apart by a blank line.
std::vector<QStringList> compliance_statement_rows(const ComplianceStatement& statement) {
    std::vector<QStringList> rows;
    rows.reserve(statement.clauses.size());
    for (const StatementClause& clause : statement.clauses) {
        QStringList places, responses;
        for (const StatementPoint& point : clause.points) {
            places << point_place(point) + QStringLiteral(" (") + kind_text(point.kind) + u')';
            if (!point.response.isEmpty())
                responses << QStringLiteral("Point ") + point.id + QStringLiteral(": ") + point.response;
        }
        rows.push_back({clause.document, clause.number, clause.heading,
                        page_text(clause.page, clause.printed_page), compliance_text(clause.compliance()),
                        places.join(u'\n'), responses.join(QStringLiteral("\n\n"))});
    }
    return rows;
}

// The seven names must stay in the order of the cells in deviation_list_rows.
QStringList deviation_list_header() {
    return {"Document", "Clause", "Clause text", "Printed page", "Point", "Kind", "Response"};
}

// One row for each point. The printed page is the point's and not the clause's: for a clause that
// starts on page 12 and runs on, a point on page 13 shows 13.
std::vector<QStringList> deviation_list_rows(const ComplianceStatement& statement) {
    std::vector<QStringList> rows;
    for (const DeviationEntry& entry : deviation_entries(statement))
        rows.push_back({entry.clause->document, entry.clause->clause_title(), quoted_text(entry),
                        page_text(entry.point->page, entry.point->printed_page), entry.point->id,
                        kind_text(entry.point->kind), entry.point->response});
    return rows;
}

namespace {

// Columns are given in millimetres, while text is measured in PDF points.
constexpr double points_per_mm = pdf::points_per_cm / 10.0;
// No line stands below this; the footer is under it.
constexpr int bottom_mm = 20;

// One column of one row, with both edges measured from the page's left edge. The text is wrapped
// to the width between them.
struct Cell {
    int left_mm;
    int right_mm;
    QString text;  // line feeds start new lines
    StandardFont font = StandardFont::Helvetica;
    double size = 9;
};

// Report pages whose rows are cells side by side, each wrapped within its own column.
class TableLayout {
public:
    // Keeps a reference to the measure, which must outlive the table.
    explicit TableLayout(const TextMeasure& measure) : measure_(measure) {}

    // A row of cells starting at the running y, lines line_mm apart; y is left a line and gap_mm
    // below its last line. A row that fits on a page is never split; a longer one goes on over the
    // pages.
    void row(const std::vector<Cell>& cells, int line_mm, int gap_mm = 0) {
        std::vector<QStringList> lines;
        qsizetype count = 0;
        for (const Cell& cell : cells) {
            QStringList wrapped;
            for (const QString& line : split_lines(cell.text))
                wrapped << wrap_text(
                    line.trimmed(), (cell.right_mm - cell.left_mm) * points_per_mm,
                    [&](const QString& piece) { return measure_(cell.font, cell.size, piece); });
            // The cell with the most lines sets the height of the row.
            count = std::max(count, wrapped.size());
            lines.push_back(std::move(wrapped));
        }
        const int height = int(count - 1) * line_mm;
        // At y 25 a row 8 mm high would end at 17, below the limit of 20, so it starts on a new
        // page. A row higher than a whole page starts where it is, since a new page would not hold
        // it either.
        if (y_mm_ - height < bottom_mm && height <= RunningLayout::top_y_mm - bottom_mm) new_page();
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) y_mm_ -= line_mm;
            // Breaks a long row between two lines. All cells go on together at the top of the next
            // page, as they share y_mm_.
            if (y_mm_ < bottom_mm) new_page();
            for (size_t c = 0; c < cells.size(); ++c)
                if (i < lines[c].size() && !lines[c][i].isEmpty())
                    strings_.push_back(
                        {page_, cells[c].font, cells[c].size, cells[c].left_mm, y_mm_, lines[c][i]});
        }
        // This may leave y below the bottom limit. The next row or keep() opens the page then, so
        // a table that ends here gets no empty last page.
        y_mm_ -= line_mm + gap_mm;
    }
    // Room for needed_mm more, else a new page.
    void keep(int needed_mm) {
        if (y_mm_ - needed_mm < bottom_mm) new_page();
    }
    // Does not check the bottom of the page; the next row does.
    void move_down(int mm) { y_mm_ -= mm; }
    ReportLayout layout() const { return {page_ + 1, strings_}; }

private:
    // Starts again at the top, so a gap left over from the page before is dropped.
    void new_page() {
        ++page_;
        y_mm_ = RunningLayout::top_y_mm;
    }

    const TextMeasure& measure_;
    int page_ = 0;
    int y_mm_ = RunningLayout::top_y_mm;
    std::vector<PlacedString> strings_;
};

void title(TableLayout& table, const QString& text) {
    table.row({{text_left_mm, text_right_mm, text, StandardFont::HelveticaBold, 16}}, 7, 6);
}

void document_heading(TableLayout& table, const QString& name) {
    // Keeps the heading with what follows it. In the statement, a start at y 50 goes to 46, to 38
    // after a one-line name and to 32 after the column titles, which leaves 12 mm for the first
    // clause.
    table.keep(30);
    table.move_down(4);
    table.row(
        {{text_left_mm, text_right_mm, QStringLiteral("Document: ") + name, StandardFont::HelveticaBold, 12}},
        6, 2);
}

// Statement columns, in millimetres from the page's left edge.
constexpr int clause_right = 44;
// The deviation list shares these columns: it uses heading_right and compliance_left as they are
// and starts its texts at heading_left - 20, so a change here moves both outputs.
constexpr int heading_left = 46;
constexpr int heading_right = 140;
constexpr int compliance_left = 144;
// Responses stand 4 mm further in than the line that names their point.
constexpr int point_left = 50;

}  // namespace

ReportLayout compliance_statement_layout(const QString& project_name, const ComplianceStatement& statement,
                                         const TextMeasure& measure) {
    TableLayout table(measure);
    title(table, compliance_statement_title(project_name));
    // Null until the first clause, so that one gets a heading as well. After that the names are
    // compared, which works because a document's rows stand together.
    const QString* document = nullptr;
    for (const StatementClause& clause : statement.clauses) {
        if (!document || *document != clause.document) {
            document = &clause.document;
            document_heading(table, clause.document);
            table.row(
                {{text_left_mm, clause_right, QStringLiteral("Clause"), StandardFont::HelveticaBold},
                 {heading_left, heading_right, QStringLiteral("Heading"), StandardFont::HelveticaBold},
                 {compliance_left, text_right_mm, QStringLiteral("Compliance"), StandardFont::HelveticaBold}},
                4, 2);
        }
        // Clarification, alternative and deviation are set in bold. Like compliance_of, this
        // depends on the order of the enumerators.
        const bool answered = clause.compliance() > Compliance::CompliesSeeRemark;
        table.row({{text_left_mm, clause_right, clause.number, StandardFont::HelveticaBold},
                   {heading_left, heading_right, clause.heading},
                   {compliance_left, text_right_mm, compliance_text(clause.compliance()),
                    answered ? StandardFont::HelveticaBold : StandardFont::Helvetica}},
                  4);
        for (const StatementPoint& point : clause.points) {
            table.row({{heading_left, text_right_mm,
                        point_place(point) + QStringLiteral(" \u2013 ") + kind_text(point.kind),
                        StandardFont::HelveticaOblique, 8}},
                      4);
            // The response is a row of its own, so a page may end between it and the line of its
            // point.
            if (!point.response.isEmpty())
                table.row({{point_left, text_right_mm, point.response, StandardFont::Helvetica, 9}}, 4);
        }
        table.move_down(2);
    }
    return table.layout();
}

ReportLayout deviation_list_layout(const QString& project_name, const ComplianceStatement& statement,
                                   const TextMeasure& measure) {
    TableLayout table(measure);
    title(table, deviation_list_title(project_name));
    const std::vector<DeviationEntry> entries = deviation_entries(statement);
    // Plain comments make no entries, so a statement that holds nothing but remarks gets this
    // sentence too.
    if (entries.empty())
        table.row(
            {{text_left_mm, text_right_mm, QStringLiteral("Every clause complies; there are no deviations."),
              StandardFont::Helvetica, 10}},
            5);
    const QString* document = nullptr;
    for (const DeviationEntry& entry : entries) {
        if (!document || *document != entry.clause->document) {
            document = &entry.clause->document;
            document_heading(table, *document);
        }
        // Keeps the clause title, the start of the quotation and the point's line from being
        // parted at the foot of a page.
        table.keep(25);
        table.row(
            {{text_left_mm, heading_right, entry.clause->clause_title(), StandardFont::HelveticaBold, 10},
             {compliance_left, text_right_mm, kind_text(entry.point->kind), StandardFont::HelveticaBold, 10}},
            5, 1);
        const QString quoted = quoted_text(entry);
        if (!quoted.isEmpty())
            table.row({{heading_left - 20, text_right_mm, quoted, StandardFont::HelveticaOblique, 9}}, 4, 1);
        // Names the page of the point, which can be a later one than the page where its clause
        // starts.
        table.row(
            {{heading_left - 20, text_right_mm, point_place(*entry.point), StandardFont::HelveticaBold, 9}},
            4);
        if (!entry.point->response.isEmpty())
            table.row({{heading_left - 20, text_right_mm, entry.point->response, StandardFont::Helvetica, 9}},
                      4);
        table.move_down(4);
    }
    return table.layout();
}

}  // namespace tallimar
