#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "reports/report_layout.h"
#include "review/carried_point.h"
#include "review/comment_store.h"

namespace tallimar {

// What became of one point of an earlier revision: a point of the open document that keeps the id
// it had there (see carried_point.h).
struct CarriedEntry {
    QString previous_id;
    QString new_id;      // the point's id in this document
    bool placed = true;  // false while it waits for the reviewer to place it
    QString state;       // the record's carry state as stored ("carried", "text changed" ...)
    CarryState carry = CarryState::None;
    QString previous_text;  // single lines: line breaks read as blanks
    QString new_text;
    QString previous_document;
};

// Every point of the document's own pages (see document_points) that has a previous id, in the
// order of those ids: page number, then point number, both compared as numbers ("2.9" before
// "2.10"); ids not of that form after them, in text order; equal ids in the document's order.
std::vector<CarriedEntry> carried_entries(const CommentStore& store, int page_count);

// The earlier revisions the entries came from, each named once, in the entries' order, joined by
// ", "; empty when no entry names one.
QString previous_documents(const std::vector<CarriedEntry>& entries);

// The carry-over report of the document document_file_name, as of date. Strings wider than the page
// are wrapped as measure measures them.
ReportLayout carry_over_report_layout(const QString& document_file_name,
                                      const std::vector<CarriedEntry>& entries, const QDate& date,
                                      const TextMeasure& measure = report_text_measure());
// The text report with "\n" line breaks.
QString carry_over_report_text(const QString& document_file_name, const std::vector<CarriedEntry>& entries,
                               const QDate& date);
// The PDF's document title.
QString carry_over_report_title(const QString& document_file_name);

}  // namespace tallimar
