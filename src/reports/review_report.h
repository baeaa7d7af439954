#pragma once

#include <QString>

#include "project/project_info.h"
#include "reports/report_layout.h"
#include "review/comment_store.h"

namespace tallimar {

// The review report of one document, from the store in memory and the project record. Both throw
// tallimar::Error for a store that does not have the comment file's shape (a page key that is not a
// whole number, a page or point that is not an object, a remark that is not text).
ReportLayout review_report_layout(const QString& document_file_name, const ProjectInfo& info,
                                  const CommentStore& store);
// The text report with "\n" line breaks.
QString review_report_text(const QString& document_file_name, const ProjectInfo& info,
                           const CommentStore& store);

QString review_report_title(const QString& document_file_name);

// The text report beside a chosen PDF path: the last extension of the file name replaced by ".txt".
QString text_report_path(const QString& pdf_path);

}  // namespace tallimar
