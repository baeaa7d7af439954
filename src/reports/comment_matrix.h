#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

#include "project/project_info.h"
#include "reports/comment_notes.h"
#include "reports/export_progress.h"

namespace tallimar {

// One row of the comment-resolution matrix: one review point of one document of the project.
struct MatrixRow {
    QString document;        // as listed, extension included
    QString point;           // the point id, "3.2"
    QString previous_point;  // its id in the earlier revision it was carried from, or empty
    int page = 0;            // counted from 1
    QString printed_page;    // the page's label; empty where the document cannot be read as a PDF
    QString clause;          // the clause the point stands in (PageLayout::clause_at), or empty
    QString text_at_point;   // the sentence at the point (text_at), at most 200 characters
    QString internal;        // trimmed
    QString reviewer;        // who made the point, and who changed it last when that was someone else
    QString response;        // trimmed
    PointStatus status = PointStatus::Open;
    PointKind kind = PointKind::Comment;
    QString customer_reply;  // trimmed
    QString key;             // the point's lasting key (see review/point_key.h)
    QString thread;          // the point's exchange with the customer, round by round (team's next round)
};

struct CommentMatrix {
    Round round = Round::All;
    std::vector<MatrixRow> rows;
    QStringList warnings;  // said to the user: documents whose pages or text could not be read
};

// The most characters "Text at the point" keeps.
inline constexpr int matrix_text_limit = 200;
// How long reading the text of one page may take; a page that takes longer gives no text, its
// points no clause from it, and a warning.
inline constexpr std::chrono::milliseconds matrix_page_text_budget{3000};

// The column titles, the internal remark and the reviewer left out for the customer; for the next round
// "Status" and "Customer reply" after the response, and for the team the whole "Thread" of the
// rounds after them; then the point's "Kind" (see review/point_kind.h). Disposition, always left
// empty for the customer to fill, is followed only by the point's lasting key (matrix_key_title),
// last so that every other column keeps its place: a returned matrix's answers find their point by it
// even after the point was renumbered.
inline constexpr char matrix_key_title[] = "Key";
QStringList matrix_header(Audience audience, Round round = Round::All);
// A row's cells under matrix_header(audience, round).
QStringList matrix_cells(const MatrixRow& row, Audience audience, Round round = Round::All);

// A line of text on a page, in displayed page units (origin top-left, y down).
struct PageLine {
    QString text;
    QRectF bounds;
    QPointF direction{1, 0};  // the way its text runs (unit vector); a turned page's text runs down or up
};

// Lines that stand side by side on one baseline (a heading's number and its title set apart by a
// tab come out of the text extraction as two lines) joined into one, left to right; the others
// kept in their order.
std::vector<PageLine> join_side_by_side(const std::vector<PageLine>& lines);
// A numbered heading: "4.2.1 Flanges", "7. Testing", "B.2 Materials" (up to six levels of at most
// three digits, an annex letter only before a number, then a title that begins with a capital letter); not a
// table-of-contents entry with its leader dots, nor a numbered sentence or list item (ending in ".", ",", ";"
// or ":").
bool is_numbered_heading(const QString& line);
// The line under the point, else the nearest line of the same column within about one line height
// of it (over, under, or beside it in the margin); null when no line is that near.
const PageLine* line_at(const std::vector<PageLine>& lines, QPointF point);
// The whole sentence (or clause line group) at the line line_at picks, within matrix_text_limit
// characters; empty when there is none. PageLayout (reports/clauses.h) says how.
QString text_at(const std::vector<PageLine>& lines, QPointF point);

// Every point of every document of the project, read from the same comment files as the customer
// report (gather_comment_files), documents in listing order, pages ascending, points in file order.
// The customer gets the points with a response, as the customer report lists them; the team every
// point, also a carried one still waiting for its place (without a clause or a text at the point).
// Page labels, clauses and texts come from the documents themselves; a document that cannot be read
// as a PDF still gives its rows, without them, and a warning says so; so does a page whose text
// takes longer than page_budget. Throws tallimar::Error where the customer report does. progress,
// when given, counts the documents; once it is cancelled the matrix ends early, unfinished. For the
// next round the closed points are left out.
CommentMatrix build_comment_matrix(const QString& project_path, const QString& internal_ref,
                                   Audience audience, ExportProgress* progress = nullptr,
                                   std::chrono::milliseconds page_budget = matrix_page_text_budget,
                                   Round round = Round::All);

// The matrix as CSV (RFC 4180): UTF-8 without a byte-order mark, CRLF after every record, a field
// quoted when it holds a comma, a quote or a line break, quotes doubled. A field that a spreadsheet
// would run as a formula (it begins with "=", "+", "-", "@", a tab or a carriage return) is written
// with a leading "'".
QByteArray matrix_csv(const CommentMatrix& matrix, Audience audience);

// The matrix as an .xlsx workbook: one sheet, the header row bold and frozen, columns as wide as
// their content (long texts wrapped within a limit), each row as high as its wrapped text (at most
// the 409 points a row can have). The project's name, internal reference, reviewer and date are
// the workbook's title, subject, author and comments. Throws tallimar::Error.
QByteArray matrix_workbook(const CommentMatrix& matrix, Audience audience, const ProjectInfo& project);
// How many lines text takes, wrapped at its words within width characters (a longer word broken),
// each line break starting a new line; wide East Asian characters count as two.
int wrapped_line_count(const QString& text, double width);

}  // namespace tallimar
