/*
 * Recognises the temporaries of one target file by name and deletes the stale ones. The sweep
 * lists the target's folder, matches each entry against the prefix built for that target, then
 * checks type and age before removing it.
 */
#include "files/temporary_names.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace tallimar {

namespace {

constexpr char marker[] = "~tlm";

bool is_suffix_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

QByteArray temporary_name_prefix(const QByteArray& file_name) { return '.' + file_name + marker; }

bool is_temporary_of(const QByteArray& entry, const QByteArray& file_name) {
    const QByteArray prefix = temporary_name_prefix(file_name);
    // For "a.json" the prefix is ".a.json~tlm", 11 bytes, so only names of 16 bytes reach the
    // suffix check.
    if (entry.size() != prefix.size() + temporary_suffix_length || !entry.startsWith(prefix)) return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i)
        if (!is_suffix_char(entry[i])) return false;
    return true;
}

int remove_stray_temporaries(const QString& target_path) {
    namespace fs = std::filesystem;
    const QFileInfo info(target_path);
    const QByteArray file_name = QFile::encodeName(info.fileName());
    const fs::path folder(QFile::encodeName(info.absolutePath()).toStdString());
    const auto oldest_allowed = fs::file_time_type::clock::now() - stray_minimum_age;

    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return 0;
    int removed = 0;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (!is_temporary_of(QByteArray::fromStdString(name), file_name)) continue;
        // Only plain files are ours: a link or folder under such a name is someone else's.
        std::error_code entry_error;
        // is_regular_file() follows links, so a link to a plain file passes it and needs the
        // second test.
        if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
        const auto written = fs::last_write_time(it->path(), entry_error);
        // A file whose time cannot be read stays, as its age is unknown.
        if (entry_error || written > oldest_allowed) continue;
        // remove() returns false when the file is already gone, so only deletions made here are
        // counted.
        if (fs::remove(it->path(), entry_error)) ++removed;
    }
    return removed;
}

}  // namespace tallimar
