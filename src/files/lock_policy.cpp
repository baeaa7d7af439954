/*
 * Judges whether the process named in a lock is gone or the lock has gone unrefreshed too long. A
 * holder is a host name, a machine id, a pid and a process start time; put_lock_holder writes
 * these into a JSON object and lock_holder_in reads them back. lock_is_stale combines idle time
 * with a liveness check that is made only for holders on this host. Ages can be measured by the
 * file server's clock: file_server_time gives its present time, lock_modification_time a file's
 * stamp, and idle_time the span between them. This process's own identity is worked out once and
 * kept in function statics.
 */
#include "files/lock_policy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QtGlobal>
#include <limits>

#include "files/checked_file.h"
#include "files/temporary_names.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tallimar {

namespace {

QString from_environment_or(const char* name, QString value) {
    const QString given = qEnvironmentVariable(name);
    return given.isEmpty() ? value : given;
}

#ifdef Q_OS_LINUX
// A boot of this machine, so that a process start time from before the machine was last started is
// never taken for one of this boot.
QString boot_id() {
    try {
        return QString::fromLatin1(read_regular_file("/proc/sys/kernel/random/boot_id", 64)).trimmed();
    } catch (const std::exception&) {
        return QString();
    }
}
#endif

// When process pid started, as "{boot}:{clock ticks since boot}"; empty when the system does not say.
QString process_start_of(qint64 pid) {
#ifdef Q_OS_LINUX
    static const QString boot = boot_id();
    if (boot.isEmpty() || pid <= 0) return QString();
    QByteArray stat;
    try {
        stat = read_regular_file(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    } catch (const std::exception&) {
        return QString();
    }
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, the fields after the
    // last ')' do not. The start time is the 22nd field, the 20th after the name.
    const qsizetype name_end = stat.lastIndexOf(')');
    if (name_end < 0) return QString();
    const QList<QByteArray> fields = stat.mid(name_end + 1).simplified().split(' ');
    // simplified() drops the blank after the ')', so index 0 is the state, field 3 of the line;
    // field 22 is therefore index 22 - 3 = 19.
    constexpr int start_field = 19;
    if (fields.size() <= start_field) return QString();
    bool number = false;
    const qulonglong ticks = fields[start_field].toULongLong(&number);
    if (!number) return QString();
    return boot + u':' + QString::number(ticks);
#else
    Q_UNUSED(pid);
    return QString();
#endif
}

bool process_exists(qint64 pid) {
#ifdef Q_OS_WIN
    if (pid <= 0 || pid > qint64(std::numeric_limits<DWORD>::max())) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // Being denied access proves that the process exists; any other failure counts as no such
    // process.
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool known = ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    // An ended process can still be opened while someone holds a handle to it, so the exit code
    // decides. When the code cannot be read, the process counts as running.
    return !known || code == STILL_ACTIVE;
#else
    // kill() gives 0 and negative numbers a meaning of their own, process groups, so they must not
    // reach it. Signal 0 delivers nothing and only checks that the target exists.
    if (pid <= 0 || pid > qint64(std::numeric_limits<pid_t>::max())) return false;
    if (::kill(pid_t(pid), 0) == 0) return true;
    // EPERM: it runs under another account. Only ESRCH says that no such process exists.
    return errno != ESRCH;
#endif
}

QString text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts whole numbers from 1 to 2147483647; 0, -5, 2147483648, 12.0 and "12" all give nullopt.
// Unsigned values are tested first because is_number_integer() is true for them as well.
std::optional<qint64> pid_member(const Json& object) {
    const auto it = object.find(lock_key::pid);
    if (it == object.end()) return std::nullopt;
    constexpr auto most = qint64(std::numeric_limits<int>::max());
    if (it->is_number_unsigned()) {
        const auto pid = it->get<std::uint64_t>();
        if (pid >= 1 && pid <= std::uint64_t(most)) return qint64(pid);
    } else if (it->is_number_integer()) {
        const auto pid = it->get<std::int64_t>();
        if (pid >= 1 && pid <= most) return pid;
    }
    return std::nullopt;
}

}  // namespace

// Needs a host string and a valid pid. The machine id and start time may be absent or of another
// type; they then come back empty, which the comparisons below take as unknown.
std::optional<LockHolder> lock_holder_in(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto host = object.find(lock_key::host);
    if (host == object.end() || !host->is_string()) return std::nullopt;
    const std::optional<qint64> pid = pid_member(object);
    if (!pid) return std::nullopt;
    return LockHolder{text_member(object, lock_key::host), text_member(object, lock_key::machine_id), *pid,
                      text_member(object, lock_key::process_start)};
}

void put_lock_holder(Json& object, const LockHolder& holder) {
    object[lock_key::host] = holder.host.toStdString();
    object[lock_key::machine_id] = holder.machine_id.toStdString();
    object[lock_key::pid] = holder.pid;
    object[lock_key::process_start] = holder.process_start.toStdString();
}

QString local_host_name() {
    static const QString name = from_environment_or("TALLIMAR_HOST_NAME", QSysInfo::machineHostName());
    return name;
}

QString local_machine_id() {
    // The id may be empty where the system offers none; is_this_host then falls back on host
    // names.
    static const QString id = from_environment_or(
        "TALLIMAR_MACHINE_ID", QString::fromLatin1(QSysInfo::machineUniqueId()).trimmed().toLower());
    return id;
}

LockHolder this_process_holder() {
    static const QString start = process_start_of(QCoreApplication::applicationPid());
    return {local_host_name(), local_machine_id(), QCoreApplication::applicationPid(), start};
}

bool is_this_host(const LockHolder& holder) {
    const QString machine = local_machine_id();
    // When both machine ids are known they alone decide, so two computers that share a host name
    // are still told apart.
    if (!holder.machine_id.isEmpty() && !machine.isEmpty())
        return holder.machine_id.compare(machine, Qt::CaseInsensitive) == 0;
    return !holder.host.isEmpty() && holder.host.compare(local_host_name(), Qt::CaseInsensitive) == 0;
}

bool holder_runs(const LockHolder& holder) {
    const LockHolder self = this_process_holder();
    // Pids are reused: a lock left by an earlier process may carry this process's number. With pid
    // 42 in both, starts "b:500" and "b:900" mean that the holder is gone; if either start is
    // unknown, it counts as running.
    if (holder.pid == self.pid)
        return holder.process_start.isEmpty() || self.process_start.isEmpty() ||
               holder.process_start == self.process_start;
    if (!process_exists(holder.pid)) return false;
    // A lock file that does not say when its process started, or a process this account may not look
    // at, is judged by the number alone.
    if (holder.process_start.isEmpty()) return true;
    const QString start = process_start_of(holder.pid);
    return start.isEmpty() || start == holder.process_start;
}

bool lock_is_stale(const std::optional<LockHolder>& holder, std::chrono::milliseconds idle,
                   std::chrono::milliseconds stale_after) {
    // Age alone is enough, whoever the holder is, and the limit itself is not yet stale: with
    // 60000 ms, an idle time of 60000 passes and 60001 does not.
    if (idle > stale_after) return true;
    // A pid means something only on its own machine, so a holder elsewhere, or one that could not
    // be read, is judged by age alone. A dead holder on this host makes the lock stale at once,
    // even at idle 0.
    return holder && is_this_host(*holder) && !holder_runs(*holder);
}

// Makes a short-lived file in the folder and reads back its modification time, so that the result
// comes from the same clock as the stamps of other files there. Gives nullopt when the file cannot
// be made, its time cannot be read, or eight names in a row are taken.
std::optional<QDateTime> file_server_time(const QString& folder, const QString& file_name) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString prefix =
        QDir(folder).filePath(QFile::decodeName(temporary_name_prefix(QFile::encodeName(file_name))));
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString path = prefix;
        for (int i = 0; i < temporary_suffix_length; ++i)
            path += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        // NewOnly creates exclusively: nothing that was already there is ever opened.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // exists() follows links and is false for a dangling one, hence the second test. A
            // taken name is worth another try; any other failure would only repeat.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) continue;
            return std::nullopt;
        }
        probe.close();
        const QDateTime now = lock_modification_time(path);
        QFile::remove(path);
        if (!now.isValid()) return std::nullopt;
        return now;
    }
    return std::nullopt;
}

QDateTime lock_modification_time(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toUTC();
#else
    struct stat entry;
    // lstat() reads the entry itself, so a link at the path gives its own time and not its
    // target's. A failure gives an invalid QDateTime, which callers have to check for.
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(
        qint64(entry.st_mtim.tv_sec) * 1000 + entry.st_mtim.tv_nsec / 1000000, Qt::UTC);
#endif
}

// A stamp later than now counts as idle 0: modified at 12:00:05 and now 12:00:03 gives -2000 ms,
// raised to 0. msecsTo() also returns 0 when either time is invalid, so an unknown time never
// makes a lock look old.
std::chrono::milliseconds idle_time(const QDateTime& modified, const QDateTime& now) {
    return std::chrono::milliseconds(std::max<qint64>(0, modified.msecsTo(now)));
}

}  // namespace tallimar
