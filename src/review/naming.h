#pragma once

#include <QString>
#include <QStringList>

#include "files/checked_file.h"

namespace tallimar {

// The folder that holds comment files and reports, inside the base folder.
inline constexpr char review_folder_name[] = "Review and Response";

// Keeps letters and numeric characters of any script (general categories L* except marks, and
// Nd, Nl, No; judged per code point, so characters above U+FFFF count too), blanks, "-" and "_";
// drops everything else, then strips trailing blanks.
QString filter_file_name(const QString& text);
// A letter or a numeric character of any script.
bool is_letter_or_number(char32_t c);

// The last path component up to its last "."; the whole component without a "."; empty when its
// only "." is its first character.
QString document_base_name(const QString& document_path);

// "Internal ref" trimmed, "NoRef" when blank, then filtered.
QString file_name_reference(const QString& internal_ref);

// The base name the review files of a document carry: its document_base_name, except where another
// name among folder_names (names of the document's folder) would make two documents share a comment
// file:
// - Case twins: another name differs from the document's only in the case of its extension
//   ("spec.pdf" beside "spec.PDF"). The one with its extension in lower case keeps its base name and
//   every other one carries its whole name ("spec.PDF").
// - Kinds: the document is not a PDF, and another document (a PDF, or a kind that opens converted:
//   pdf/office_conversion.h) has the same base name ("Pump spec.docx" beside "Pump spec.pdf"). The
//   PDF keeps its base name; the other carries its kind, the extension in lower case, after an
//   underscore ("Pump spec_docx").
// A document without a twin keeps the name it has always had.
QString review_base_name(const QString& document_path, const QStringList& folder_names);

// Whether name is a document that takes review points: a PDF or a kind that opens converted, the
// extension in any case.
bool is_reviewable_document_name(const QString& name);

// The names of the document's folder that equal the document's own but for case, its own included.
// Empty when the folder cannot be listed.
QStringList case_twins_of(const QString& document_path);

// What review_base_name needs to know of the document's folder: its case twins (case_twins_of) and
// the documents that share its base name, its own name included. Empty when the folder cannot be
// listed.
QStringList review_name_neighbours_of(const QString& document_path);

// "{review base name}_{reference}{extension}", folder_names as for review_base_name.
QString review_file_name(const QString& document_path, const QString& internal_ref, const QString& extension,
                         const QStringList& folder_names);

// The comment files among review_names that belong to the document under a reference other than
// the one of expected: "{review base name}_{reference}.json", in the given order, except expected
// itself and the files of a document of the folder whose longer review base name they begin with
// ("Spec_v2_NoRef.json" belongs to "Spec_v2.pdf", not to "Spec.pdf"; "spec.PDF_NoRef.json" to the
// case twin "spec.PDF", not to "spec.pdf"). Names compare case-sensitively; folder_documents are
// the documents of the folder, the document's case twins among them.
QStringList comment_files_of_other_references(const QString& document_name,
                                              const QStringList& folder_documents,
                                              const QStringList& review_names, const QString& expected);

// Whether the document lies in the project folder or one of its subfolders, judged on the real
// paths of both (links resolved): a link in the project folder to a document elsewhere does not
// make that document part of the project. Where either cannot be resolved (a folder that cannot be
// reached just now), on the paths as they read. False when no project is set.
bool document_in_project(const QString& project_path, const QString& document_path);

// The project folder for a document in it (document_in_project); otherwise the folder that holds
// the document: its real folder when a project is set, so that the points of a document outside
// the project never reach the project through a link in its folder.
QString base_folder(const QString& project_path, const QString& document_path);

// base/"Review and Response"/review_file_name(...) with the neighbours of the document's own folder,
// whether or not the review folder exists.
QString review_file_path(const QString& base, const QString& document_path, const QString& internal_ref,
                         const QString& extension);

struct ReviewFolder {
    QString path;   // the review folder, or the base folder when it could not be created
    QString error;  // the system's description of a failed creation; empty on success
};

// The review folder in the base folder, created with its missing parents when no entry of that name
// exists. An existing entry of that name (even a plain file) is taken as it is.
ReviewFolder ensure_review_folder(const QString& base);

// Throws FileRefusal (files/checked_file.h) naming the folder when the folder that holds path is a
// review folder that is itself a link: the comment files and reports of a project are never read or
// written somewhere else through it.
void refuse_linked_review_folder(const QString& path, FileRefusal::Access access);

}  // namespace tallimar
