#pragma once

#include <QString>

namespace tallimar {

// Throws tallimar::Error, naming both files, when writing a report to target would replace the open
// document or a specification document of the project folder (an entry that is_specification_document
// accepts): by the same path, or through a symbolic or hard link to the same file. An empty
// document or project path is skipped.
void refuse_replacing_documents(const QString& target, const QString& document_path,
                                const QString& project_path);

}  // namespace tallimar
