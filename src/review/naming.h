#pragma once

#include <QString>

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

// The project folder when set, otherwise the folder of the document.
QString base_folder(const QString& project_path, const QString& document_path);

struct ReviewFolder {
    QString path;   // the review folder, or the base folder when it could not be created
    QString error;  // the system's description of a failed creation; empty on success
};

// The review folder in the base folder, created with its missing parents when no entry of that name
// exists. An existing entry of that name (even a plain file) is taken as it is.
ReviewFolder ensure_review_folder(const QString& base);

}  // namespace tallimar
