#pragma once

#include <QString>
#include <QStringList>

namespace tallimar {

// The folder that holds comment files and reports, inside the base folder.
inline constexpr char review_folder_name[] = "Review and Response";

// Keeps letters and numeric characters of any script (general categories L* except marks, and
// Nd, Nl, No; judged per code point, so characters above U+FFFF count too), blanks, "-" and "_";
// drops everything else, then strips trailing blanks.
QString filter_file_name(const QString& text);

// The last path component up to its last "."; the whole component without a "."; empty when its
// only "." is its first character.
QString document_base_name(const QString& document_path);

// "Internal ref" trimmed, "NoRef" when blank, then filtered.
QString file_name_reference(const QString& internal_ref);

// "{document base name}_{reference}{extension}".
QString review_file_name(const QString& document_path, const QString& internal_ref, const QString& extension);

// The comment files among review_names that belong to the document under a reference other than
// the one of expected: "{base name}_{reference}.json", in the given order, except expected itself
// and the files of a document of the folder whose longer base name they begin with
// ("Spec_v2_NoRef.json" belongs to "Spec_v2.pdf", not to "Spec.pdf"). Names compare
// case-sensitively.
QStringList comment_files_of_other_references(const QString& document_name,
                                              const QStringList& folder_documents,
                                              const QStringList& review_names, const QString& expected);

// The project folder when set, otherwise the folder of the document.
QString base_folder(const QString& project_path, const QString& document_path);

// base/"Review and Response"/review_file_name(...), whether or not that folder exists.
QString review_file_path(const QString& base, const QString& document_path, const QString& internal_ref,
                         const QString& extension);

struct ReviewFolder {
    QString path;   // the review folder, or the base folder when it could not be created
    QString error;  // the system's description of a failed creation; empty on success
};

// The review folder in the base folder, created with its missing parents when no entry of that name
// exists. An existing entry of that name (even a plain file) is taken as it is.
ReviewFolder ensure_review_folder(const QString& base);

}  // namespace tallimar
