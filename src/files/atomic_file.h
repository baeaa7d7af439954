#pragma once

#include <QByteArray>
#include <QString>

namespace tallimar {

// Replaces the file at path with bytes so that, whatever happens, the file holds either its previous
// content or all of bytes: the bytes go to a temporary file in the same folder (see
// files/temporary_names.h), which is synced to the disk, closed and then renamed over path; the
// folder is synced after the rename. A symbolic link at path, or anything at path that is neither a
// regular file nor a folder, is refused with a FileRefusal (files/checked_file.h): nothing is
// written through a link, and should a link appear at path during the write, the rename replaces
// the link itself. An existing file keeps its permission bits; a new one gets 0644 less the umask. Temporary
// files that an earlier, killed write of path left behind are removed first.
//
// Throws tallimar::Error naming path and the system's reason ("No space left on device") when any
// step up to the rename fails; the previous file is then unchanged and no temporary file is left.
void write_file_atomically(const QString& path, const QByteArray& bytes);

}  // namespace tallimar
