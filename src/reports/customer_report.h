#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "project/project_info.h"
#include "reports/report_layout.h"

namespace tallimar {

struct DocumentResponses {
    QString document_name;                               // as listed, extension included
    std::vector<std::pair<QString, QString>> responses;  // point id, trimmed response; never blank
};

// "Projectname" as entered, or "Unknown_Project" when the record has no such field.
QString customer_project_name(const ProjectInfo& info);
// "Response_to_Specifications_{filtered project name}" + extension.
QString customer_report_file_name(const QString& project_name, const QString& extension);

// Names ending, in lower case, with ".pdf", ".docx" or ".txt".
bool is_specification_document(const QString& name);
// The first name of the review folder's listing that begins with the document's name less its last
// extension and ends with ".json", both case-sensitive; empty when there is none.
QString comment_file_for(const QString& document_name, const QStringList& review_listing);
// The non-blank responses of a parsed comment file in the file's order. Throws tallimar::Error when
// the content does not have the comment file's shape.
std::vector<std::pair<QString, QString>> responses_of(const Json& comment_file);

// The folder's entry names in the order the file system lists them. Throws tallimar::Error when the
// folder cannot be listed.
QStringList unsorted_listing(const QString& folder);

// Every document of the project folder that has responses, in listing order. Comment files that
// cannot be parsed are left out silently; one that cannot be opened, or whose content has the wrong
// shape, throws tallimar::Error.
std::vector<DocumentResponses> gather_customer_responses(const QString& project_path);

ReportLayout customer_report_layout(const QString& project_name,
                                    const std::vector<DocumentResponses>& documents);
// The text report with "\n" line breaks.
QString customer_report_text(const QString& project_name, const std::vector<DocumentResponses>& documents);
QString customer_report_title(const QString& project_name);

}  // namespace tallimar
