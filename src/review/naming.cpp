/*
 * Works out what the review files of a document are called and which folder holds them.
 * review_file_path ties the parts together: it lists the document's folder, lets review_base_name
 * settle clashes with neighbouring documents, adds the filtered reference and puts the result
 * under the review folder. The naming rules work on lists of names passed in, while separate
 * functions read those lists from disk. Nothing is cached, so a document's file name can change
 * when a neighbour appears in or leaves its folder.
 */
#include "review/naming.h"

#include <QChar>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pdf/office_conversion.h"

namespace tallimar {

// Combining marks fall to the default: an accent stored as its own code point is dropped and its
// base letter stays, while a precomposed "é" is a letter and is kept.
bool is_letter_or_number(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return true;
        default:
            return false;
    }
}

namespace {

// Dots and slashes are not kept, so a reference can add neither a folder nor an extension:
// "A/12.b" becomes "A12b".
bool keeps(char32_t c) { return c == U' ' || c == U'-' || c == U'_' || is_letter_or_number(c); }

}  // namespace

// Trailing blanks go last because dropping a character can expose one: "Rev 2 /" becomes "Rev 2 "
// and then "Rev 2". Leading blanks stay, and the result may be empty.
QString filter_file_name(const QString& text) {
    QString kept;
    // Per code point, so a surrogate pair is judged as the one character it encodes.
    for (const char32_t c : text.toUcs4()) {
        if (keeps(c)) kept += QString::fromUcs4(&c, 1);
    }
    while (kept.endsWith(u' ')) kept.chop(1);
    return kept;
}

QString document_base_name(const QString& document_path) {
    const QString name = QFileInfo(document_path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString file_name_reference(const QString& internal_ref) {
    const QString trimmed = internal_ref.trimmed();
    // The fallback is chosen before filtering, so a reference such as "///" is not blank here and
    // comes out empty, not as "NoRef".
    return filter_file_name(trimmed.isEmpty() ? QStringLiteral("NoRef") : trimmed);
}

bool is_reviewable_document_name(const QString& name) {
    return QFileInfo(name).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 ||
           pdf::is_converted_document(name);
}

QString review_base_name(const QString& document_path, const QStringList& folder_names) {
    const QString name = QFileInfo(document_path).fileName();
    const QString base = document_base_name(name);
    // Keeps its dot, and is empty for a name without one: "spec.PDF" gives "spec" and ".PDF".
    const QString extension = name.mid(base.size());
    // Of case twins, at most one has its extension in lower case: that one keeps its name.
    if (extension != extension.toLower()) {
        const bool has_twin =
            std::any_of(folder_names.begin(), folder_names.end(), [&](const QString& other) {
                // The case-sensitive comparison of base names limits this to twins that differ in
                // the extension: "Spec.pdf" is no twin of "spec.PDF", as "Spec" and "spec" already
                // differ.
                return other != name && other.compare(name, Qt::CaseInsensitive) == 0 &&
                       document_base_name(other) == base;
            });
        if (has_twin) return name;
    }
    // A PDF keeps the name its comment files have always had; another kind beside a namesake
    // carries its kind.
    const QString kind = extension.mid(1).toLower();
    if (kind.isEmpty() || kind == QLatin1String("pdf") || !is_reviewable_document_name(name)) return base;
    const bool has_namesake =
        std::any_of(folder_names.begin(), folder_names.end(), [&](const QString& other) {
            // A case twin is no namesake: beside "Pump.DOCX", "Pump.docx" stays "Pump", because
            // the other already took its whole name in the step above.
            return other.compare(name, Qt::CaseInsensitive) != 0 && document_base_name(other) == base &&
                   is_reviewable_document_name(other);
        });
    return has_namesake ? base + u'_' + kind : base;
}

QStringList case_twins_of(const QString& document_path) {
    const QFileInfo document(document_path);
    const QString name = document.fileName();
    QStringList twins;
    // Folders, hidden entries and system entries are listed too; subfolders are not entered.
    QDirIterator it(document.absolutePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.nextFileInfo().fileName();
        if (entry.compare(name, Qt::CaseInsensitive) == 0) twins << entry;
    }
    return twins;
}

QStringList review_name_neighbours_of(const QString& document_path) {
    const QFileInfo document(document_path);
    const QString name = document.fileName();
    const QString base = document_base_name(name);
    QStringList neighbours;
    QDirIterator it(document.absolutePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.nextFileInfo().fileName();
        // The first test takes in the document's own name whatever its kind; the second leaves out
        // files that take no review points, which cannot clash.
        if (entry.compare(name, Qt::CaseInsensitive) == 0 ||
            (document_base_name(entry) == base && is_reviewable_document_name(entry)))
            neighbours << entry;
    }
    return neighbours;
}

QString review_file_name(const QString& document_path, const QString& internal_ref, const QString& extension,
                         const QStringList& folder_names) {
    return review_base_name(document_path, folder_names) + u'_' + file_name_reference(internal_ref) +
           extension;
}

bool document_in_project(const QString& project_path, const QString& document_path) {
    if (project_path.isEmpty() || document_path.isEmpty()) return false;
    QString project = QFileInfo(project_path).canonicalFilePath();
    QString document = QFileInfo(document_path).canonicalFilePath();
    // Both paths are replaced even if only one failed, so that a resolved path is never compared
    // with an unresolved one.
    if (project.isEmpty() || document.isEmpty()) {
        // A folder that cannot be reached just now (a share gone away): judged as the paths read.
        project = QDir::cleanPath(QFileInfo(project_path).absoluteFilePath());
        document = QDir::cleanPath(QFileInfo(document_path).absoluteFilePath());
    }
    // The root folder ends in a separator already.
    const QString prefix = project.endsWith(u'/') ? project : project + u'/';
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Their file systems tell names apart by more than case only when asked to.
    return document.startsWith(prefix, Qt::CaseInsensitive);
#else
    // The closing separator in the prefix keeps "/work/Pump2/a.pdf" out of the project
    // "/work/Pump".
    return document.startsWith(prefix);
#endif
}

QString base_folder(const QString& project_path, const QString& document_path) {
    const QFileInfo document(document_path);
    if (project_path.isEmpty()) return document.absolutePath();
    if (document_in_project(project_path, document_path)) return project_path;
    const QString real = document.canonicalFilePath();
    return real.isEmpty() ? document.absolutePath() : QFileInfo(real).absolutePath();
}

QStringList comment_files_of_other_references(const QString& document_name,
                                              const QStringList& folder_documents,
                                              const QStringList& review_names, const QString& expected) {
    const QString base = review_base_name(document_name, folder_documents);
    QStringList claiming_prefixes;
    for (const QString& other : folder_documents) {
        const QString other_base = review_base_name(other, folder_documents);
        // Only a longer base claims files, so the document never claims its own. With
        // "Spec_v2.pdf" beside "Spec.pdf" the prefix is "Spec_v2_": "Spec_v2_NoRef.json" is
        // claimed, but "Spec_v2.json" remains a file of "Spec" under the reference "v2".
        if (other_base.size() > base.size() && other_base.startsWith(base))
            claiming_prefixes << other_base + u'_';
    }
    const auto claimed = [&](const QString& name) {
        return std::any_of(claiming_prefixes.begin(), claiming_prefixes.end(),
                           [&](const QString& prefix) { return name.startsWith(prefix); });
    };
    QStringList found;
    for (const QString& name : review_names)
        if (name != expected && name.startsWith(base + u'_') && name.endsWith(QLatin1String(".json")) &&
            !claimed(name))
            found << name;
    return found;
}

// The neighbours come from the document's own folder, not from base, which may be a project folder
// above it. Each call reads that folder again.
QString review_file_path(const QString& base, const QString& document_path, const QString& internal_ref,
                         const QString& extension) {
    return QDir::toNativeSeparators(
        QDir(QDir(base).filePath(review_folder_name))
            .filePath(review_file_name(document_path, internal_ref, extension,
                                       review_name_neighbours_of(document_path))));
}

void refuse_linked_review_folder(const QString& path, FileRefusal::Access access) {
    const QFileInfo file(path);
    // absolutePath leaves links unresolved; a canonical path would already point at the target and
    // hide the link tested for below.
    const QString folder = file.absolutePath();
    if (QFileInfo(folder).fileName() == QLatin1String(review_folder_name) && QFileInfo(folder).isSymLink())
        throw FileRefusal(FileRefusal::Kind::Link, access, folder);
}

ReviewFolder ensure_review_folder(const QString& base) {
    const QString folder = QDir(base).filePath(review_folder_name);
    std::error_code error;
    const std::filesystem::path fs_folder = folder.toStdU16String();
    // symlink_status: a dangling link is still an entry of that name.
    if (std::filesystem::exists(std::filesystem::symlink_status(fs_folder, error))) return {folder, {}};
    // Also reached when the status could not be read, since that counts as no entry; this call
    // then sets error anew.
    std::filesystem::create_directories(fs_folder, error);
    // The caller still gets a folder to work with, and must look at error to learn that it is
    // base.
    if (error) return {base, QString::fromLocal8Bit(error.message())};
    return {folder, {}};
}

}  // namespace tallimar
