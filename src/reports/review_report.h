#pragma once

#include <QString>

#include "project/project_info.h"
#include "reports/report_layout.h"
#include "review/comment_store.h"

namespace tallimar {

// The review report of one document of page_count pages, from the store in memory and the project
// record. Only the points of the document's own pages are reported (see document_points); any
// store that the comment file can hold gives a report. Strings wider than the page are wrapped as
// measure measures them.
ReportLayout review_report_layout(const QString& document_file_name, const ProjectInfo& info,
                                  const CommentStore& store, int page_count,
                                  const TextMeasure& measure = report_text_measure());
// The text report with "\n" line breaks.
QString review_report_text(const QString& document_file_name, const ProjectInfo& info,
                           const CommentStore& store, int page_count);

QString review_report_title(const QString& document_file_name);

// The text report beside a chosen PDF path: the last extension of the file name replaced by ".txt".
QString text_report_path(const QString& pdf_path);

}  // namespace tallimar
