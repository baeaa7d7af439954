#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace tallimar {

// A file is replaced through a temporary file beside it named ".{name}~tlmXXXXX", X being five
// letters or digits: hidden from ordinary folder listings, and tied to the one file it replaces.
// The temporary name is 10 bytes longer than the file's own (kept short, as a file name has at most
// 255 bytes): a file name of more than 245 bytes cannot be written ("File name too long").
QByteArray temporary_name_prefix(const QByteArray& file_name);
inline constexpr int temporary_suffix_length = 5;

// Whether entry is the name of a temporary file made for writing file_name.
bool is_temporary_of(const QByteArray& entry, const QByteArray& file_name);

// A temporary file younger than this may belong to a write still under way, in this process or in
// another one sharing the folder; older ones were left by a process that was killed or lost power.
inline constexpr std::chrono::seconds stray_minimum_age{60};

// Removes the temporary files of the write of target_path that are plain files at least
// stray_minimum_age old. Returns how many were removed; failures are ignored, as the files only
// cost space.
int remove_stray_temporaries(const QString& target_path);

}  // namespace tallimar
