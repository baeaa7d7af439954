#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

#include "files/json.h"

namespace tallimar {

// When a lock file that some program left in a shared folder may be taken over, the same for every
// kind of lock this program keeps (the presence of a window, the save lock of a comment file, the
// reading lock of a search index).
//
// A host is known by its machine id (/etc/machine-id, else /var/lib/dbus/machine-id) and by its name.
// Two machines may carry one name, and a machine may be renamed; the machine id tells them apart.
// A lock file written before machine ids were recorded is matched by the host name alone.
//
// - A lock of this host is stale as soon as its process is gone: no process has its number, or the
//   process that has it now started at another time (the number was used again, or the machine was
//   started again since).
// - Any lock, of this host or another, is stale after stale_after without a refresh. How long that
//   has been is judged by the file server's clock alone: the lock file's modification time against
//   the modification time of a probe file just written in the same folder. The clocks of the
//   computers that wrote the locks are never compared: on a file server the server's clock and every
//   client's may be off by minutes or hours.
//
// For tests and soaks, two processes on one machine can act as two hosts: the environment variables
// TALLIMAR_HOST_NAME and TALLIMAR_MACHINE_ID, read once when first needed, stand in for this host's
// name and machine id. They are not meant for use otherwise.

// The keys that name a lock's holder in every lock file's JSON object.
namespace lock_key {
inline constexpr char host[] = "host";
inline constexpr char machine_id[] = "machine_id";
inline constexpr char pid[] = "pid";
inline constexpr char process_start[] = "process_start";
}  // namespace lock_key

// Who holds a lock, as its file says.
struct LockHolder {
    QString host;           // the computer's name
    QString machine_id;     // empty in lock files written before it was recorded
    qint64 pid = 0;         // the process, on that host
    QString process_start;  // when the process started, in a form only this host reads; may be empty
};

// The holder named in a lock file's JSON object: nothing unless "host" is text and "pid" a process
// number; "machine_id" and "process_start" are read when they are text and left empty otherwise.
std::optional<LockHolder> lock_holder_in(const Json& object);
// Writes holder's keys into object, in the order of lock_key.
void put_lock_holder(Json& object, const LockHolder& holder);

// This computer's name as locks record it (TALLIMAR_HOST_NAME when set).
QString local_host_name();
// This computer's machine id as locks record it (TALLIMAR_MACHINE_ID when set); empty when the
// system has none.
QString local_machine_id();
// This process as a lock's holder.
LockHolder this_process_holder();

// Whether holder runs on this computer: the same machine id, or, when either side has none, the
// same host name (in any case).
bool is_this_host(const LockHolder& holder);
// Whether the process of holder, a holder on this host, still runs; this process always runs.
bool holder_runs(const LockHolder& holder);

// The verdict. holder is empty for a lock file that cannot be read as one (still being written, or
// damaged), which only ages.
bool lock_is_stale(const std::optional<LockHolder>& holder, std::chrono::milliseconds idle,
                   std::chrono::milliseconds stale_after);

// The file server's present time: the modification time of a probe file made now in folder and
// removed again. The probe is named as a temporary file of file_name (see temporary_names.h), so that
// one a crash left behind is cleared with that file's other leftovers. Nothing when no file can be
// made there (a read-only folder, a drive that is gone).
std::optional<QDateTime> file_server_time(const QString& folder, const QString& file_name);

// The modification time of the entry at path, a link itself and not what it leads to; invalid when
// there is no entry.
QDateTime lock_modification_time(const QString& path);

// How long a lock file modified at modified has gone without a refresh at the server's time now; a
// lock written in the moment since the probe, or a coarse clock, gives no negative idle time.
std::chrono::milliseconds idle_time(const QDateTime& modified, const QDateTime& now);

}  // namespace tallimar
