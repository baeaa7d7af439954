#pragma once

#include <QString>
#include <QStringList>

namespace tallimar::test {

// A Word file (.docx) at folder/name whose paragraphs are lines, made by LibreOffice from a text
// file in a run of its own (a profile in a temporary folder). Throws std::runtime_error when
// LibreOffice is missing or fails.
QString write_word_file(const QString& folder, const QString& name, const QStringList& lines);

}  // namespace tallimar::test
