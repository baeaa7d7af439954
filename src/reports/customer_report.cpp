/*
 * Turns a project folder's comment files into what the customer gets to read, as report pages or
 * plain text. Control runs from the folder listing over the choice of one comment file per
 * document to the parsed JSON, then to the placed, non-blank responses of a round, and last to the
 * layout or the text. Gathering comes in two stages: the first keeps superseded documents and
 * marks them, the second drops them. No state is kept between calls, so each gathering reads the
 * folders again. The two renderers take the same gathered list and clean each line the same way,
 * so the wording of the responses agrees between them.
 */
#include "reports/customer_report.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "files/checked_file.h"
#include "files/json_text.h"
#include "project/document_register.h"
#include "review/carried_point.h"
#include "review/comment_store.h"
#include "review/customer_response.h"
#include "review/naming.h"
#include "review/point_status.h"

namespace tallimar {

namespace {

using pdf::StandardFont;

// Stands in only for an absent field; a field that is present goes through value_text as it is,
// even when blank.
const QString unknown_project = QStringLiteral("Unknown_Project");

// The lines a long string wraps into keep the page-break test of their kind; the title has none of
// its own, but its further lines get the one of text lines so that none runs off the bottom.
constexpr WrapRule title_lines{7, 20};
// The 30 here and the 20 of text_lines repeat the break_below values customer_report_layout uses
// before such strings; change them together.
constexpr WrapRule document_heading_lines{6, 30};
constexpr WrapRule text_lines{4, 20};

}  // namespace

QString customer_project_name(const ProjectInfo& info) {
    const auto it = info.json().find(key_project_name);
    return it == info.json().end() ? unknown_project : value_text(*it);
}

// Only the project name is filtered; the extension is appended as given and must bring its own
// dot. A filtered name "Dock" with ".pdf" gives "Response_to_Specifications_Dock_next_round.pdf"
// for the next round.
QString customer_report_file_name(const QString& project_name, const QString& extension, Round round) {
    return QStringLiteral("Response_to_Specifications_") + filter_file_name(project_name) +
           (round == Round::Next ? QStringLiteral("_next_round") : QString()) + extension;
}

bool is_specification_document(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".pdf")) || lower.endsWith(QLatin1String(".docx")) ||
           lower.endsWith(QLatin1String(".txt"));
}

// Tries the exact name first and falls back to files of other references only when that name is
// missing. The caller passes the full document list, because which file belongs to which document
// depends on the other documents' names too.
CommentFileChoice comment_file_for(const QString& document_name, const QStringList& project_documents,
                                   const QString& internal_ref,
                                   const std::vector<FolderEntry>& review_entries) {
    const QString expected =
        review_file_name(document_name, internal_ref, QStringLiteral(".json"), project_documents);
    // An exact match wins even over a more recently modified file of another reference, and
    // without a warning.
    for (const FolderEntry& entry : review_entries)
        if (entry.name == expected) return {entry.name, {}};

    // Files of an earlier reference.
    QStringList names;
    for (const FolderEntry& entry : review_entries) names << entry.name;
    const QStringList others_names =
        comment_files_of_other_references(document_name, project_documents, names, expected);
    // The pointers refer into review_entries, which must stay unchanged until the names have been
    // copied into the result.
    std::vector<const FolderEntry*> candidates;
    for (const FolderEntry& entry : review_entries)
        if (others_names.contains(entry.name)) candidates.push_back(&entry);
    if (candidates.empty()) return {};

    // Files modified at the same moment (a copied folder, a file system that keeps whole seconds) go
    // by name, so that the choice does not depend on the order the folder lists them in.
    const auto newer = [](const FolderEntry* a, const FolderEntry* b) {
        // The later time sorts first, so the minimum under this ordering is the newest file. With
        // a.json at 10:00 and b.json and c.json both at 11:00, b.json is chosen.
        if (a->modified != b->modified) return a->modified > b->modified;
        return a->name < b->name;
    };
    const FolderEntry* newest = *std::min_element(candidates.begin(), candidates.end(), newer);
    if (candidates.size() == 1) return {newest->name, {}};
    QStringList others;
    for (const FolderEntry* entry : candidates)
        if (entry != newest) others << entry->name;
    // One arg call with all four strings replaces the markers in a single pass, so a file name
    // that itself contains "%2" stays as it is.
    return {
        newest->name,
        QStringLiteral("Customer report: %1 has no comment file %2 but several others; using %3, the most "
                       "recently modified, and leaving out %4")
            .arg(document_name, expected, newest->name, others.join(QStringLiteral(", ")))};
}

// A blank reply leaves out its line altogether, so the text has either the status and the
// response, or the reply between them.
QString next_round_response(PointStatus status, const QString& reply, const QString& response) {
    QString text = QStringLiteral("Status: ") + status_text(status) + u'\n';
    const QString trimmed_reply = trim_text(reply);
    if (!trimmed_reply.isEmpty()) text += QStringLiteral("Customer reply: ") + trimmed_reply + u'\n';
    // The response on lines of its own: most begin with the comment dialog's header line.
    return text + QStringLiteral("Response:\n") + response;
}

// Filters in steps: objects only, placed points only, points of the round, then responses with
// something to say. A record failing one step is skipped without ending the read; only a file that
// is no object throws.
std::vector<std::pair<QString, QString>> responses_of(const Json& comment_file, Round round) {
    if (!comment_file.is_object()) throw Error("The comment file does not hold an object");
    std::vector<std::pair<QString, QString>> responses;
    for (const auto& [key, page] : comment_file.items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            // A carried point not placed yet is the reviewer's to place or dismiss, not the customer's.
            if (!record.is_object() || !is_placed(record)) continue;
            const PointStatus status = point_status(record);
            if (!in_round(status, round)) continue;
            const QString point_id = QString::fromStdString(id);
            const QString response = customer_response(point_id, CommentStore::response(record));
            // Tested before next_round_response adds its status line, since after that the text
            // would never be empty and points without a response would reach the report.
            if (response.isEmpty()) continue;
            responses.emplace_back(
                point_id, round == Round::Next ? next_round_response(status, customer_reply(record), response)
                                               : response);
        }
    }
    return responses;
}

namespace {

// QDirIterator reports no error and would make an unreadable folder look empty, so the folder is
// checked first. Hidden and system entries are included. The iterator cannot be copied; it is
// returned as a temporary that is built directly in the caller's variable.
QDirIterator folder_iterator(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) throw Error("Cannot list the folder " + folder.toStdString());
    return QDirIterator(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// The order is passed on unsorted and decides the order of the documents in the outputs.
QStringList unsorted_listing(const QString& folder) {
    QStringList names;
    for (QDirIterator it = folder_iterator(folder); it.hasNext();) {
        it.next();
        names << it.fileName();
    }
    return names;
}

std::vector<FolderEntry> unsorted_entries(const QString& folder) {
    std::vector<FolderEntry> entries;
    for (QDirIterator it = folder_iterator(folder); it.hasNext();) {
        it.next();
        entries.push_back({it.fileName(), it.fileInfo().lastModified()});
    }
    return entries;
}

namespace {

// The comment files among the review folder's entries that none of documents claims.
QStringList unattributed_comment_files(const QStringList& documents, const QString& internal_ref,
                                       const std::vector<FolderEntry>& review_entries,
                                       const QString& review_folder) {
    QStringList names;
    for (const FolderEntry& entry : review_entries) names << entry.name;
    // Collects each name a document could lay claim to, under the current reference or another
    // one. An expected name goes in whether or not the file exists, which does no harm because
    // only listed names are looked up.
    QSet<QString> claimed;
    for (const QString& document : documents) {
        const QString expected = review_file_name(document, internal_ref, QStringLiteral(".json"), documents);
        claimed.insert(expected);
        for (const QString& other : comment_files_of_other_references(document, documents, names, expected))
            claimed.insert(other);
    }
    QStringList unattributed;
    for (const QString& name : names) {
        // Files of the program's own beside the comment files start with a dot.
        if (claimed.contains(name) || name.startsWith(u'.') || !name.endsWith(QLatin1String(".json")))
            continue;
        // The file system is asked last, only for names that passed the cheaper tests. Folders and
        // links that happen to end in ".json" are not reported.
        const QFileInfo info(QDir(review_folder).filePath(name));
        if (info.isFile() && !info.isSymLink()) unattributed << name;
    }
    return unattributed;
}

}  // namespace

ProjectCommentFiles gather_comment_files(const QString& project_path, const QString& internal_ref) {
    const QString review_folder = QDir(project_path).filePath(QString::fromLatin1(review_folder_name));
    QStringList documents;
    // The document list is completed before any comment file is chosen, because the naming
    // functions compare each document with all the others.
    for (const QString& name : unsorted_listing(project_path))
        if (is_specification_document(name)) documents << name;
    ProjectCommentFiles gathered;
    const DocumentRegister document_register = read_document_register(project_path);
    // Listed once the first document needs it: a project without documents needs no review folder.
    std::optional<std::vector<FolderEntry>> review_entries;
    for (const QString& name : documents) {
        // With at least one document the review folder must be listable; otherwise
        // unsorted_entries throws and the whole gathering ends.
        if (!review_entries) review_entries = unsorted_entries(review_folder);
        const CommentFileChoice choice = comment_file_for(name, documents, internal_ref, *review_entries);
        if (!choice.warning.isEmpty()) gathered.warnings << choice.warning;
        if (choice.name.isEmpty()) continue;
        const QString path = QDir(review_folder).filePath(choice.name);
        // Must come before the read, so that a refused link is never followed to its content.
        refuse_linked_review_folder(path, FileRefusal::Access::Read);
        const QByteArray bytes = read_regular_file(path);
        Json content;
        try {
            // The view carries the byte count, so the text needs no terminating zero and is not
            // copied first. It is valid only while bytes lives.
            content = read_json_text(std::string_view(bytes.constData(), size_t(bytes.size())));
        } catch (const JsonError&) {
            // Only a parse error is passed over; a refusal or a failed read goes on to the caller.
            // A warning about the choice of this file has been recorded already and stays.
            continue;
        }
        if (!content.is_object()) throw Error("The comment file does not hold an object");
        gathered.documents.push_back(
            {name, std::move(content), superseding_document(document_register, project_path, name)});
    }
    // Reached without a listing only when the project has no documents. Leftover comment files are
    // then still reported, provided the review folder exists and is not a link; a missing folder
    // is no error here.
    if (!review_entries && QFileInfo(review_folder).isDir() && !QFileInfo(review_folder).isSymLink())
        review_entries = unsorted_entries(review_folder);
    if (review_entries)
        gathered.unattributed =
            unattributed_comment_files(documents, internal_ref, *review_entries, review_folder);
    return gathered;
}

CustomerResponses gather_customer_responses(const QString& project_path, const QString& internal_ref,
                                            Round round) {
    ProjectCommentFiles files = gather_comment_files(project_path, internal_ref);
    CustomerResponses gathered;
    gathered.warnings = std::move(files.warnings);
    gathered.unattributed = std::move(files.unattributed);
    for (const DocumentCommentFile& file : files.documents) {
        // Skipped before responses_of, so an old revision adds nothing even when it still has open
        // points.
        if (!file.superseded_by.isEmpty()) continue;
        auto responses = responses_of(file.content, round);
        // A document without responses is dropped here, so neither renderer prints a heading with
        // nothing below it.
        if (!responses.empty()) gathered.documents.push_back({file.document_name, std::move(responses)});
    }
    return gathered;
}

QString customer_report_title(const QString& project_name, Round round) {
    return (round == Round::Next ? QStringLiteral("Response to Specifications, next round: ")
                                 : QStringLiteral("Response to Specifications: ")) +
           project_name;
}

// Walks down the page: each string is preceded by a page-break test and followed by a move down,
// and the order of these calls matters. The bold title is the only string without a test before
// it, as it opens the first page.
ReportLayout customer_report_layout(const QString& project_name,
                                    const std::vector<DocumentResponses>& documents,
                                    const TextMeasure& measure, Round round) {
    RunningLayout layout(measure);
    layout.place(StandardFont::HelveticaBold, 16, text_left_mm, customer_report_title(project_name, round),
                 title_lines);
    layout.move_down(15);
    for (const DocumentResponses& document : documents) {
        // The 30 covers the 10 moved down after the heading and the 20 tested before the first
        // point, so a heading of one line keeps its first point id on the same page.
        layout.break_below(30);
        layout.place(StandardFont::HelveticaBold, 12, text_left_mm,
                     QStringLiteral("Document: ") + document.document_name, document_heading_lines);
        layout.move_down(10);
        for (const auto& [id, response] : document.responses) {
            layout.break_below(20);
            layout.place(StandardFont::HelveticaBold, 10, 25, QStringLiteral("Punt ") + id + ':', text_lines);
            layout.move_down(5);
            for (const QString& line : split_lines(response)) {
                // Tested for each line, so a long response can run on over the following pages.
                layout.break_below(20);
                layout.place(StandardFont::Helvetica, 10, 25, clean_response_line(line), text_lines);
                layout.move_down(4);
            }
            layout.move_down(4);
        }
    }
    return {layout.page_count(), layout.strings()};
}

// Lines are not wrapped here, unlike in the page layout; a long line stays as long as it is.
QString customer_report_text(const QString& project_name, const std::vector<DocumentResponses>& documents,
                             Round round) {
    QString out = (round == Round::Next ? QStringLiteral("RESPONSE TO SPECIFICATIONS, NEXT ROUND: ")
                                        : QStringLiteral("RESPONSE TO SPECIFICATIONS: ")) +
                  project_name + '\n';
    out += QString(40, '=') + QStringLiteral("\n\n");
    for (const DocumentResponses& document : documents) {
        out += QStringLiteral("Document: ") + document.document_name + '\n';
        out += QString(40, '-') + '\n';
        for (const auto& [id, response] : document.responses) {
            out += QStringLiteral("Punt ") + id + QStringLiteral(":\n");
            // Splitting first puts the two-space indent before each line of the response, not just
            // the first.
            for (const QString& line : split_lines(response))
                out += QStringLiteral("  ") + clean_response_line(line) + '\n';
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace tallimar
