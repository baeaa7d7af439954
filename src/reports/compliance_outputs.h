#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

#include "reports/comment_matrix.h"
#include "reports/report_layout.h"
#include "review/point_kind.h"

namespace tallimar {

// The bidder's answer to a tender clause by clause: the compliance statement (every clause with what
// we say of it) and the deviation list (the clauses we do not simply comply with, quoted, with what
// we offer instead). Both are for the customer: they carry the responses, never an internal remark.

// What a clause's points say of it, weakest first.
enum class Compliance { Complies, CompliesSeeRemark, Clarification, Alternative, Deviation };

// "Complies", "Complies (see remark)", "Clarification", "Alternative", "Deviation".
QString compliance_text(Compliance compliance);
// "Complies" without points, "Complies (see remark)" when all are Comments, else the strongest kind:
// Deviation, then Alternative, then Clarification.
Compliance compliance_of(const std::vector<PointKind>& kinds);

// A point as the customer reads it beside its clause.
struct StatementPoint {
    QString id;  // "3.2"
    PointKind kind = PointKind::Comment;
    int page = 0;           // counted from 1
    QString printed_page;   // the page's label; empty where the document cannot be read as a PDF
    QString response;       // what the customer reads (customer_response_text); may be empty for a
                            // point of a kind other than Comment
    QString text_at_point;  // the sentence at it (PageLayout::text_at), quoted for a point in no clause
};

// One row of the statement: a numbered clause, or, where a document has no numbered clause before
// its points, one of its pages.
struct StatementClause {
    QString document;      // as listed, extension included
    QString number;        // "4.2.1"; empty for a page row
    QString heading;       // the clause's heading or title; for a page row "Page {printed page}"
    QString text;          // its own text, run on over the following pages up to the next clause,
                           // at most clause_text_limit characters, cut with "…"
    int page = 0;          // where it begins, counted from 1; 0 when not known
    QString printed_page;  // that page's label
    std::vector<StatementPoint> points;  // in the order of the comment file's pages and points

    Compliance compliance() const;
    // "4.2.1 Cable glands", or the page row's heading.
    QString clause_title() const;
};

struct ComplianceStatement {
    std::vector<StatementClause> clauses;  // documents in listing order, clauses in reading order
    QStringList warnings;                  // said to the user: what could not be read
    QStringList unattributed;              // comment files of no document, as ProjectCommentFiles has them
    QStringList log;                       // for the debug log: comment files chosen among several
};

// The statement over the project's documents: every PDF document of the project folder that no newer
// revision supersedes, and every other document with points. A PDF is read page by page, each clause
// in reading order; a point stands in the clause the layout finds at it (reports/clauses.h), or the
// clause carried from the pages before; a point before a document's first clause, and every point of
// a document that has no numbered clause or cannot be read as a PDF, stands in a row for its page (a
// document without clauses gets a row for each of its pages). The customer's points are there: placed
// points with a response, and every placed point of a kind other than Comment, whose kind is said
// even before its response is written. A page whose text takes longer than page_budget gives no
// clauses, and a warning. progress counts the documents; once it is cancelled the statement ends
// early, unfinished. Throws tallimar::Error where the customer report does.
ComplianceStatement build_compliance_statement(
    const QString& project_path, const QString& internal_ref, ExportProgress* progress = nullptr,
    std::chrono::milliseconds page_budget = matrix_page_text_budget);

// The deviation list's rows: one for each point of a kind other than Comment, its clause beside it,
// in the statement's order.
struct DeviationEntry {
    const StatementClause* clause;
    const StatementPoint* point;
};
std::vector<DeviationEntry> deviation_entries(const ComplianceStatement& statement);

// "Compliance_Statement_{filtered project name}" and "Deviations_{filtered project name}", with the
// extension.
QString compliance_statement_file_name(const QString& project_name, const QString& extension);
QString deviation_list_file_name(const QString& project_name, const QString& extension);
// "Compliance Statement: {name}", "Deviations: {name}".
QString compliance_statement_title(const QString& project_name);
QString deviation_list_title(const QString& project_name);

// The tables as a workbook shows them: the header, then one row of cells per clause or per point.
QStringList compliance_statement_header();
std::vector<QStringList> compliance_statement_rows(const ComplianceStatement& statement);
QStringList deviation_list_header();
std::vector<QStringList> deviation_list_rows(const ComplianceStatement& statement);

// The same as report pages, strings wider than their column wrapped as measure measures them.
ReportLayout compliance_statement_layout(const QString& project_name, const ComplianceStatement& statement,
                                         const TextMeasure& measure = report_text_measure());
ReportLayout deviation_list_layout(const QString& project_name, const ComplianceStatement& statement,
                                   const TextMeasure& measure = report_text_measure());

}  // namespace tallimar
