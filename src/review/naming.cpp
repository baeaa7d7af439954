#include "review/naming.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tallimar {

namespace {

bool keeps(char32_t c) {
    if (c == U' ' || c == U'-' || c == U'_') return true;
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

}  // namespace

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
    return filter_file_name(trimmed.isEmpty() ? QStringLiteral("NoRef") : trimmed);
}

QString review_file_name(const QString& document_path, const QString& internal_ref,
                         const QString& extension) {
    return document_base_name(document_path) + u'_' + file_name_reference(internal_ref) + extension;
}

QString base_folder(const QString& project_path, const QString& document_path) {
    return project_path.isEmpty() ? QFileInfo(document_path).absolutePath() : project_path;
}

QStringList comment_files_of_other_references(const QString& document_name,
                                              const QStringList& folder_documents,
                                              const QStringList& review_names, const QString& expected) {
    const QString base = document_base_name(document_name);
    QStringList claiming_prefixes;
    for (const QString& other : folder_documents) {
        const QString other_base = document_base_name(other);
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

QString review_file_path(const QString& base, const QString& document_path, const QString& internal_ref,
                         const QString& extension) {
    return QDir::toNativeSeparators(QDir(QDir(base).filePath(review_folder_name))
                                        .filePath(review_file_name(document_path, internal_ref, extension)));
}

ReviewFolder ensure_review_folder(const QString& base) {
    const QString folder = QDir(base).filePath(review_folder_name);
    std::error_code error;
    const std::filesystem::path fs_folder = folder.toStdU16String();
    // symlink_status: a dangling link is still an entry of that name.
    if (std::filesystem::exists(std::filesystem::symlink_status(fs_folder, error))) return {folder, {}};
    std::filesystem::create_directories(fs_folder, error);
    if (error) return {base, QString::fromLocal8Bit(error.message())};
    return {folder, {}};
}

}  // namespace tallimar
