/*
 * Makes a Word file by writing the lines to a text file, having LibreOffice convert it without a
 * window, and copying the result to the target. All the intermediate files live in a temporary
 * folder that goes away on return or throw, so the copy must come first.
 */
#include "office_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <stdexcept>

namespace tallimar::test {

QString write_word_file(const QString& folder, const QString& name, const QStringList& lines) {
    const QString program = QStandardPaths::findExecutable("soffice");
    if (program.isEmpty()) throw std::runtime_error("LibreOffice (soffice) is not installed");
    QTemporaryDir work;
    if (!work.isValid()) throw std::runtime_error("no temporary folder for the Word file");
    const QString text_path = QDir(work.path()).filePath("source.txt");
    QFile text(text_path);
    if (!text.open(QIODevice::WriteOnly) || text.write((lines.join('\n') + '\n').toUtf8()) < 0) {
        throw std::runtime_error("cannot write the Word file's text");
    }
    text.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A profile of its own keeps this run apart from a LibreOffice that is already open and from
    // the user's settings.
    process.start(program,
                  {"-env:UserInstallation=" + QUrl::fromLocalFile(work.path() + "/profile").toString(),
                   "--headless", "--norestore", "--infilter=Text (encoded):UTF8,LF,,", "--convert-to",
                   "docx:MS Word 2007 XML", "--outdir", work.path(), text_path});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        throw std::runtime_error("LibreOffice did not make the Word file: " +
                                 process.readAll().toStdString());
    // The converter keeps the base name of its input, so source.txt becomes source.docx.
    const QString made = QDir(work.path()).filePath("source.docx");
    const QString target = QDir(folder).filePath(name);
    // QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(made, target)) throw std::runtime_error("LibreOffice made no Word file");
    return target;
}

}  // namespace tallimar::test
