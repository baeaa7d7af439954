#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

#include "base/error.h"

namespace tallimar {

// Project folders come from customers and colleagues, so a file in them may be a link to somewhere
// else, a pipe that blocks whoever opens it, a device that never ends or just far too big. Such a
// file is refused with this error instead of being read or written through.
class FileRefusal : public Error {
public:
    enum class Kind {
        Link,        // a symbolic link, which would lead the read or write elsewhere
        NotRegular,  // a pipe, device, socket or the like
        TooLarge,    // larger than the limit of the read; size() says how large, when known
    };
    enum class Access { Read, Write };

    // path as the caller named it; size -1 when a file grew past the limit while it was read; limit
    // the most the read would take (TooLarge only).
    FileRefusal(Kind kind, Access access, const QString& path, qint64 size = -1, qint64 limit = 0);

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    qint64 size() const { return size_; }

    // The sentence for the user, naming the file relative to folder when it lies inside it
    // ("Review and Response/spec_NoRef.json is a link; ..."), by its whole path otherwise.
    QString message_in(const QString& folder) const;

private:
    Kind kind_;
    Access access_;
    QString path_;
    qint64 size_;
    qint64 limit_;
};

// The most any comment file or project file may hold; real ones hold a few hundred kilobytes.
inline constexpr qint64 read_size_limit = 64 * 1024 * 1024;

// The whole content of the regular file at path, read without following a link at path itself and
// without waiting on a pipe. Throws FileRefusal for a link, a file that is not regular (a folder
// excepted) or one over limit bytes (by its size before the read, and by what the read finds), and
// tallimar::Error with the system's reason for anything else (missing, a folder, unreadable).
QByteArray read_regular_file(const QString& path, qint64 limit = read_size_limit);

// Throws FileRefusal when an entry at path exists and is a link or neither a regular file nor a
// folder; nothing when there is no entry. Refusals of writes.
void refuse_unsafe_target(const QString& path);

// For files the user chose, where following a link is the point: throws FileRefusal (Read) when
// path, links resolved, names something other than a regular file or a folder, which would make a
// reader wait or read without end; nothing when there is no entry.
void refuse_special_file(const QString& path);

// Where path lies below folder, path relative to it in native separators; otherwise path whole.
QString path_shown_in(const QString& path, const QString& folder);

// The description of error for the user: a refusal names its file relative to folder.
QString error_text_in(const std::exception& error, const QString& folder);

}  // namespace tallimar
