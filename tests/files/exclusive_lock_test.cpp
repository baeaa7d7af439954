// The lock policy and the exclusive lock file: whose lock is stale when, links at the lock's path,
// the refresh of a held lock and its release.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <ctime>

#include "child_processes.h"
#include "files/exclusive_lock.h"
#include "files/json_text.h"
#include "files/lock_policy.h"

using namespace tallimar;
using namespace tallimar::test;
using namespace std::chrono_literals;

namespace {

constexpr char other_machine[] = "0123456789abcdef0123456789abcdef";
constexpr char other_host[] = "ws-elsewhere-14";

QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Sets the modification time of the entry at path (a link itself, not what it leads to) seconds back.
void set_age(const QString& path, int seconds) {
    const timespec when{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

qint64 age_of(const QString& path) {
    return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime());
}

QByteArray lock_text(const LockHolder& holder) {
    Json object = Json::object();
    put_lock_holder(object, holder);
    object["since"] = "2020-01-01T00:00:00Z";
    const std::string text = write_json_text(object, JsonEscaping::KeepNonAscii);
    return QByteArray::fromStdString(text);
}

bool is_link(const QString& path) {
    struct stat entry;
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

enum class Holder { DeadHere, RunningHere, ThisProcess, ReusedNumber, DeadElsewhere, RunningElsewhere };

}  // namespace

class ExclusiveLockTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString lock_path() const { return dir_.filePath(".spec_NoRef.json.saving"); }

private slots:
    void init() { QFile::remove(lock_path()); }

    void this_host_is_known_by_its_machine_id() {
        const LockHolder self = this_process_holder();
        QCOMPARE(self.pid, QCoreApplication::applicationPid());
        QVERIFY(!self.host.isEmpty());
        QFile machine_id("/etc/machine-id");
        if (machine_id.open(QIODevice::ReadOnly))
            QCOMPARE(self.machine_id, QString::fromLatin1(machine_id.readAll()).trimmed());
        QVERIFY(is_this_host(self));
        // A renamed machine is still this one; another machine of the same name is not.
        QVERIFY(is_this_host({"renamed", self.machine_id, 1, {}}));
        QVERIFY(!is_this_host({self.host, other_machine, 1, {}}));
        // An older lock file says only the name.
        QVERIFY(is_this_host({self.host.toUpper(), {}, 1, {}}));
        QVERIFY(!is_this_host({other_host, {}, 1, {}}));
        QVERIFY(!is_this_host({{}, {}, 1, {}}));
    }

    void whose_lock_is_taken_at_once_data() {
        QTest::addColumn<int>("holder");
        QTest::addColumn<bool>("with_machine_id");
        QTest::addColumn<bool>("taken");
        QTest::newRow("this host, process gone") << int(Holder::DeadHere) << true << true;
        QTest::newRow("this host by name alone, process gone") << int(Holder::DeadHere) << false << true;
        QTest::newRow("this host, process runs") << int(Holder::RunningHere) << true << false;
        QTest::newRow("this host, this very process") << int(Holder::ThisProcess) << true << false;
        QTest::newRow("this host, number used again by another process")
            << int(Holder::ReusedNumber) << true << true;
        // Another host's process numbers say nothing here, whether some process here has one or not.
        QTest::newRow("another machine of this name, number free here")
            << int(Holder::DeadElsewhere) << true << false;
        QTest::newRow("another machine, number in use here")
            << int(Holder::RunningElsewhere) << true << false;
    }
    void whose_lock_is_taken_at_once() {
        QFETCH(int, holder);
        QFETCH(bool, with_machine_id);
        QFETCH(bool, taken);
        RunningChild child;
        LockHolder owner = this_process_holder();
        owner.process_start.clear();
        switch (Holder(holder)) {
            case Holder::DeadHere:
                owner.pid = dead_pid();
                break;
            case Holder::RunningHere:
                owner.pid = child.pid();
                break;
            case Holder::ThisProcess:
                owner = this_process_holder();
                break;
            case Holder::ReusedNumber:
                if (this_process_holder().process_start.isEmpty())
                    QSKIP("this system does not say when a process started");
                owner.pid = child.pid();
                owner.process_start = this_process_holder().process_start + "0";
                break;
            case Holder::DeadElsewhere:
                owner.pid = dead_pid();
                owner.machine_id = other_machine;
                break;
            case Holder::RunningElsewhere:
                owner.pid = child.pid();
                owner.machine_id = other_machine;
                break;
        }
        if (!with_machine_id) owner.machine_id.clear();
        const QByteArray before = lock_text(owner);
        write_all(lock_path(), before);

        const ExclusiveLock lock(lock_path(), {0ms, 20s});
        QCOMPARE(lock.held(), taken);
        if (!taken) {
            QCOMPARE(read_all(lock_path()), before);
            return;
        }
        const Json now = read_json_text(read_all(lock_path()).toStdString());
        const std::optional<LockHolder> written = lock_holder_in(now);
        QVERIFY(written);
        QCOMPARE(written->pid, QCoreApplication::applicationPid());
        QCOMPARE(written->machine_id, local_machine_id());
        QCOMPARE(written->host, local_host_name());
        QCOMPARE(written->process_start, this_process_holder().process_start);
        // Nothing but the lock is left in the folder: the old file and the probe are gone.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(lock_path()).fileName()});
    }

    // Another host's lock only ages, by the file's modification time; the writer's own clock in the
    // file ("since") is never looked at.
    void another_hosts_lock_is_taken_after_its_stale_time_data() {
        QTest::addColumn<int>("file_age");
        QTest::addColumn<bool>("taken");
        QTest::newRow("just refreshed") << 0 << false;
        QTest::newRow("within the stale time") << 2 << false;
        QTest::newRow("past the stale time") << 6 << true;
        QTest::newRow("hours old") << 5 * 3600 << true;
        // A file server whose clock is ahead of this computer's: still not taken.
        QTest::newRow("from the future") << -3600 << false;
    }
    void another_hosts_lock_is_taken_after_its_stale_time() {
        QFETCH(int, file_age);
        QFETCH(bool, taken);
        LockHolder owner{other_host, other_machine, QCoreApplication::applicationPid(), "boot:1"};
        const QByteArray before = lock_text(owner);
        write_all(lock_path(), before);
        set_age(lock_path(), file_age);
        const ExclusiveLock lock(lock_path(), {0ms, 4s});
        QCOMPARE(lock.held(), taken);
        QCOMPARE(read_all(lock_path()) == before, !taken);
    }

    // A lock that is kept waits a whole try out, then gives up with the file as it was; one that
    // becomes stale during the wait is taken then.
    void a_kept_lock_is_waited_for() {
        LockHolder owner{other_host, other_machine, 4242, {}};
        const QByteArray before = lock_text(owner);
        write_all(lock_path(), before);
        QElapsedTimer timer;
        timer.start();
        {
            const ExclusiveLock lock(lock_path(), {400ms, 3s});
            QVERIFY(!lock.held());
        }
        QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(read_all(lock_path()), before);

        // Between one and two seconds old: stale a second or two into the wait.
        set_age(lock_path(), 1);
        timer.restart();
        const ExclusiveLock lock(lock_path(), {10s, 3s});
        QVERIFY(lock.held());
        QVERIFY2(timer.elapsed() >= 900 && timer.elapsed() < 8000,
                 qPrintable(QString::number(timer.elapsed())));
    }

    // A file that is being written (made, not yet filled) or is not a lock's JSON only ages.
    void an_unreadable_lock_only_ages_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("12345\ntallimar\nws-1\n");
        QTest::newRow("no pid") << QByteArray(R"({"host": "ws-1"})");
    }
    void an_unreadable_lock_only_ages() {
        QFETCH(QByteArray, content);
        write_all(lock_path(), content);
        QVERIFY(!ExclusiveLock(lock_path(), {0ms, 4s}).held());
        QCOMPARE(read_all(lock_path()), content);
        set_age(lock_path(), 10);
        QVERIFY(ExclusiveLock(lock_path(), {0ms, 4s}).held());
    }

    // A link at the lock's path is not opened, not written through and not followed when it is
    // taken over: its target stays as it was, or missing.
    void a_link_is_never_followed_data() {
        QTest::addColumn<bool>("target_exists");
        QTest::newRow("link to a file") << true;
        QTest::newRow("dangling link") << false;
    }
    void a_link_is_never_followed() {
        QFETCH(bool, target_exists);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("precious.txt");
        const QByteArray precious = "keep me";
        if (target_exists) write_all(target, precious);
        QVERIFY(QFile::link(target, lock_path()));

        QVERIFY(!ExclusiveLock(lock_path(), {200ms, 4s}).held());
        QVERIFY(is_link(lock_path()));

        set_age(lock_path(), 10);
        {
            const ExclusiveLock lock(lock_path(), {0ms, 4s});
            QVERIFY(lock.held());
            QVERIFY(!is_link(lock_path()));
            QVERIFY(QFileInfo(lock_path()).isFile());
        }
        QVERIFY(!QFileInfo::exists(lock_path()) && !is_link(lock_path()));
        if (target_exists)
            QCOMPARE(read_all(target), precious);
        else
            QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 target_exists ? QStringList{"precious.txt"} : QStringList{});
    }

    // A folder at the lock's path is nobody's lock and never taken over.
    void a_folder_is_never_taken_over() {
        QVERIFY(QDir().mkpath(lock_path()));
        set_age(lock_path(), 3600);
        QVERIFY(!ExclusiveLock(lock_path(), {100ms, 1s}).held());
        QVERIFY(QFileInfo(lock_path()).isDir());
        QVERIFY(QDir().rmdir(lock_path()));
    }

    // However long it is held, a lock refreshes itself and never looks stale.
    void a_held_lock_is_refreshed() {
        const std::chrono::milliseconds stale_after = 1200ms;
        QCOMPARE(ExclusiveLock::refresh_interval(stale_after), 300ms);
        const ExclusiveLock lock(lock_path(), {0ms, stale_after});
        QVERIFY(lock.held());
        const QByteArray bytes = read_all(lock_path());
        set_age(lock_path(), 3600);
        QTRY_VERIFY_WITH_TIMEOUT(age_of(lock_path()) < 5, 2000);
        QCOMPARE(read_all(lock_path()), bytes);
        // Held through several stale times: another try never takes it.
        QVERIFY(!ExclusiveLock(lock_path(), {3000ms, stale_after}).held());
        QCOMPARE(read_all(lock_path()), bytes);
    }

    // Releasing removes the lock's own file only: one that replaced it after a take-over stays.
    void release_removes_only_its_own_file() {
        ExclusiveLock lock(lock_path(), {0ms, 20s});
        QVERIFY(lock.held());
        ExclusiveLock moved = std::move(lock);
        QVERIFY(!lock.held());
        QVERIFY(moved.held());
        moved.release();
        QVERIFY(!moved.held());
        QVERIFY(!QFileInfo::exists(lock_path()));

        ExclusiveLock again(lock_path(), {0ms, 20s});
        QVERIFY(again.held());
        QVERIFY(QFile::remove(lock_path()));
        const QByteArray someone = lock_text({other_host, other_machine, 4242, {}});
        write_all(lock_path(), someone);
        again.release();
        QCOMPARE(read_all(lock_path()), someone);
    }

    // One try at a path that cannot be made (no such folder) gives up at once.
    void a_missing_folder_is_not_waited_for() {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!ExclusiveLock(dir_.filePath("gone/.x.saving"), {5s, 20s}).held());
        QVERIFY(timer.elapsed() < 4000);
    }
};

QTEST_GUILESS_MAIN(ExclusiveLockTest)
#include "exclusive_lock_test.moc"
