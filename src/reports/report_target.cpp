/*
 * Compares a report's target with the open document, then with the specification documents in the
 * project folder, and throws at the first match. It changes nothing on disk, so it has to run
 * before the write it guards. same_file decides by path or by file identity, and refuse words its
 * message by which of the two applied.
 */
#include "reports/report_target.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "reports/customer_report.h"

namespace tallimar {

namespace {

QString clean_absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool same_file(const QString& a, const QString& b) {
    // The same path counts even when no file is there (yet); links only through the file system.
    if (clean_absolute(a) == clean_absolute(b)) return true;
    std::error_code error;
    // With an error_code, a target that does not exist yet gives false instead of an exception,
    // which is the ordinary case for a new report.
    return std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                       std::filesystem::path(b.toStdU16String()), error);
}

enum class Kind { OpenDocument, Specification };

[[noreturn]] void refuse(const QString& target, const QString& document, Kind kind) {
    const bool same_path = clean_absolute(target) == clean_absolute(document);
    QString message;
    if (kind == Kind::OpenDocument)
        message = same_path ? QStringLiteral("%1 is the open document").arg(target)
                            : QStringLiteral("%1 is a link to the open document %2").arg(target, document);
    else
        message = same_path ? QStringLiteral("%1 is a specification document of the project").arg(target)
                            : QStringLiteral("%1 is a link to %2, a specification document of the project")
                                  .arg(target, document);
    throw Error((message + QStringLiteral("; choose another file name.")).toStdString());
}

}  // namespace

void refuse_replacing_documents(const QString& target, const QString& document_path,
                                const QString& project_path) {
    if (!document_path.isEmpty() && same_file(target, document_path))
        refuse(target, document_path, Kind::OpenDocument);
    if (project_path.isEmpty()) return;
    // Only the folder's own entries are visited, not those of subfolders. Hidden and System widen
    // the listing to entries that are left out by default.
    for (QDirIterator it(project_path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
         it.hasNext();) {
        const QString entry = it.next();
        // The name test comes first, so the file system is asked only about specification
        // documents.
        if (is_specification_document(it.fileName()) && same_file(target, entry))
            refuse(target, entry, Kind::Specification);
    }
}

}  // namespace tallimar
