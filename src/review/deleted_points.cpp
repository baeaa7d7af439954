/*
 * Stores the record of deleted points as a JSON file beside the comment file and reads it back.
 * Reading is lenient about content, dropping what does not fit, but a file that cannot be read at
 * all raises an error to the caller. Writing replaces the whole record, so earlier deletions last
 * only if the caller passes them in again.
 */
#include "review/deleted_points.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/json_text.h"

namespace tallimar {

namespace {

// Far beyond the deletions of any review (a hundred bytes each), and within a reading of the
// window's thread.
constexpr qint64 deleted_points_size_limit = 8 * 1024 * 1024;

std::string text_of(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// For "notes.json" this gives ".notes.json.deleted" in the same folder.
QString deleted_points_path(const QString& comment_file) {
    const QFileInfo file(comment_file);
    return file.absoluteDir().filePath(QStringLiteral(".") + file.fileName() + QStringLiteral(".deleted"));
}

DeletedPoints read_deleted_points(const QString& comment_file) {
    const QString path = deleted_points_path(comment_file);
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone; the second test keeps such
    // a link from passing as no record.
    if (!info.exists() && !info.isSymLink()) return {};
    // Left outside the try, so that a failed reading is not mistaken for an empty record.
    const QByteArray bytes = read_regular_file(path, deleted_points_size_limit);
    Json record;
    try {
        record = read_json_text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonError&) {
        return {};
    }
    DeletedPoints points;
    if (!record.is_object()) return points;
    for (const auto& [key, entry] : record.items()) {
        // Only the odd entry is skipped; the others still count.
        if (key.empty() || !entry.is_object()) continue;
        points[key] = {text_of(entry, "page"), text_of(entry, "id"),
                       QString::fromStdString(text_of(entry, "by")),
                       QString::fromStdString(text_of(entry, "at"))};
    }
    return points;
}

void write_deleted_points(const QString& comment_file, const DeletedPoints& points) {
    const QString path = deleted_points_path(comment_file);
    if (points.empty()) {
        // Removal does not go through the atomic write, so the path is checked here on its own.
        refuse_unsafe_target(path);
        if (QFileInfo::exists(path)) QFile::remove(path);
        return;
    }
    // In the keys' order, so that the same record is always the same text.
    std::vector<const DeletedPoints::value_type*> sorted;
    sorted.reserve(points.size());
    // Pointers avoid copying the entries, and they hold because points is not changed meanwhile.
    for (const auto& entry : points) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    Json record = Json::object();
    for (const auto* entry : sorted) {
        const auto& [key, point] = *entry;
        record[key] = Json{{"page", point.page_key},
                           {"id", point.id},
                           {"by", point.by.toStdString()},
                           {"at", point.at.toStdString()}};
    }
    const std::string text = write_json_text(record, JsonEscaping::KeepNonAscii);
    write_file_atomically(path, QByteArray(text.data(), qsizetype(text.size())));
}

}  // namespace tallimar
