#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "project/project_info.h"
#include "reports/export_scope.h"
#include "reports/report_layout.h"

namespace tallimar {

struct DocumentResponses {
    QString document_name;                               // as listed, extension included
    std::vector<std::pair<QString, QString>> responses;  // point id, trimmed response; never blank
};

// "Projectname" as entered, or "Unknown_Project" when the record has no such field.
QString customer_project_name(const ProjectInfo& info);
// "Response_to_Specifications_{filtered project name}" + extension; for the next round
// "Response_to_Specifications_{filtered project name}_next_round" + extension.
QString customer_report_file_name(const QString& project_name, const QString& extension,
                                  Round round = Round::All);

// Names ending, in lower case, with ".pdf", ".docx" or ".txt".
bool is_specification_document(const QString& name);
// An entry of the review folder as listed.
struct FolderEntry {
    QString name;
    QDateTime modified;
};

struct CommentFileChoice {
    QString name;     // empty when the document has no comment file
    QString warning;  // set when the choice was one of several candidates; names the others
};

// The comment file of a document of the project, from the review folder's entries in listing order:
// the one the naming rule gives for the current internal reference ("{base name}_{reference}.json",
// the base name of a case twin among project_documents as review_base_name gives it).
// Without it, a "{base name}_....json" that no other document claims, that is, that is not also
// "{other base name}_....json" for a longer base name of project_documents that begins with this one;
// of several, the most recently modified (of several modified at the same moment, the one whose name
// sorts first by UTF-16 code units, whatever the listing order), with a warning naming the others.
// Names compare case-sensitively.
CommentFileChoice comment_file_for(const QString& document_name, const QStringList& project_documents,
                                   const QString& internal_ref,
                                   const std::vector<FolderEntry>& review_entries);
// The non-blank responses of a parsed comment file, pages and points in the file's order. Values
// that cannot hold points (a page or a record that is not an object) and responses that are not text
// are passed over, as the view passes over them; so are carried points still waiting for their place.
// For the next round closed points are passed over too, and each response is told with the point's
// status and the customer's reply (next_round_response). Throws tallimar::Error when the file does
// not hold an object at all.
std::vector<std::pair<QString, QString>> responses_of(const Json& comment_file, Round round = Round::All);
// What the next round's report says of a point: "Status: {status}", then "Customer reply: {reply}"
// when there is one, then "Response:" and the response below it.
QString next_round_response(PointStatus status, const QString& reply, const QString& response);

// The folder's entry names in the order the file system lists them. Throws tallimar::Error when the
// folder cannot be listed.
QStringList unsorted_listing(const QString& folder);
// The same with each entry's modification time.
std::vector<FolderEntry> unsorted_entries(const QString& folder);

struct DocumentCommentFile {
    QString document_name;  // as listed, extension included
    Json content;           // the parsed comment file, an object
    // The newer revision the review was carried to (project/document_register.h), while it is in the
    // project folder; empty for a document of the current round. The customer's outputs and the
    // project's totals leave such a document out.
    QString superseded_by;
};

struct ProjectCommentFiles {
    std::vector<DocumentCommentFile> documents;
    QStringList warnings;  // for the debug log: comment files chosen among several
    // The comment files of the review folder, in its listing order, that no document of the project
    // claims under any reference: a document renamed, moved away or deleted left them.
    QStringList unattributed;
};

// Every document of the project folder that has a comment file, in listing order, superseded ones
// included and marked, with the file comment_file_for chooses for the record's internal reference, parsed.
// Comment files that cannot be parsed are left out silently; one that cannot be opened, or that does not hold
// an object, throws tallimar::Error, and one that is a link, a special file or too large, or lies in a review
// folder that is a link, throws FileRefusal (files/checked_file.h). The customer report and every export over
// the project read the same files.
ProjectCommentFiles gather_comment_files(const QString& project_path, const QString& internal_ref);

struct CustomerResponses {
    std::vector<DocumentResponses> documents;
    QStringList warnings;      // for the debug log: comment files chosen among several
    QStringList unattributed;  // as ProjectCommentFiles has them, for the user
};

// Every document of the project folder that has responses and is not superseded, in listing order, each read
// from the comment file comment_file_for chooses for the record's internal reference. Comment files that
// cannot be parsed are left out silently; one that cannot be opened, or that does not hold an
// object, throws tallimar::Error.
CustomerResponses gather_customer_responses(const QString& project_path, const QString& internal_ref,
                                            Round round = Round::All);

// Strings wider than the page are wrapped as measure measures them.
ReportLayout customer_report_layout(const QString& project_name,
                                    const std::vector<DocumentResponses>& documents,
                                    const TextMeasure& measure = report_text_measure(),
                                    Round round = Round::All);
// The text report with "\n" line breaks.
QString customer_report_text(const QString& project_name, const std::vector<DocumentResponses>& documents,
                             Round round = Round::All);
// "Response to Specifications: {name}"; for the next round "Response to Specifications, next round:
// {name}".
QString customer_report_title(const QString& project_name, Round round = Round::All);

}  // namespace tallimar
