// Lock files beside a comment file: who else has the document open, how long since they were last
// heard of, and which locks are left over by a crash or an absent colleague.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "child_processes.h"
#include "files/checked_file.h"
#include "review/presence.h"

using namespace tallimar;
using namespace tallimar::test;
using namespace std::chrono_literals;

namespace {

// Exercises the lock files that PresenceLock writes, others_on reads, and remove_stale and
// remove_dead_locks_of_this_host delete, using real files in temporary folders. The file-based
// tests place locks through PresenceLock or as hand-made JSON, age them by moving the modification
// time, then check both the Presence values returned and what is left in the folder. Table rows
// carry enum values as int columns, which the test turns back into a case in a switch. Order
// matters throughout: a lock is written first and aged after, because writing renews its time.
// RunningChild, dead_pid and AsNobody supply running, gone and unsignallable processes.
constexpr char comment_name[] = "spec_NoRef.json";
// Has to differ from local_host_name(): locks carrying it must be judged by age alone, whatever
// process number they name.
constexpr char other_host[] = "ws-elsewhere-14";

// Gives a marker text instead of failing, so that a comparison shows the trouble. Opening follows
// links, so a path replaced by a link yields the target's bytes. A missing path yields the same
// marker each time, which the take-over test uses when it compares before and after.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Truncates and rewrites, which also sets the modification time to now. The check macros return
// from this helper alone: the calling test is marked failed but goes on with its next line.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every entry, hidden ones included, sorted by name.
QStringList entries(const QString& folder) {
    // Lock names begin with a dot, so Hidden is needed to list them at all; System adds what is
    // neither file nor folder, such as pipes and dangling links. Without these flags a leftover
    // could go unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Uses lstat so that a link counts as an entry itself, even when its target is missing. A lookup
// that fails for another reason also reads as absent.
bool entry_exists(const QString& path) {
    struct stat entry;
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
}

// Drops the fraction of a second: 09:12:03.750 becomes 09:12:03. A test that expects a time read
// back from a lock must send its own value through here first.
QString time_text(const QDateTime& time) { return time.toUTC().toString("yyyy-MM-ddTHH:mm:ssZ"); }

// A lock as another program writes it, in a form of its own: the reader must not rely on ours.
QByteArray lock_json(const QString& user, const QString& host, qint64 pid,
                     const QDateTime& since = QDateTime::currentDateTimeUtc(),
                     const QDateTime& refreshed = QDateTime::currentDateTimeUtc()) {
    // The arg calls fill the lowest numbers left: user and host take %1 and %2, the pid %3, the
    // two times %4 and %5. Nothing is escaped, so a name with a quote in it would break the JSON.
    // The machine_id and process_start members that PresenceLock writes are absent, and the reader
    // has to manage without them.
    return QStringLiteral(R"({"user":"%1","host":"%2","pid":%3,"since":"%4","refreshed":"%5"})")
        .arg(user, host)
        .arg(pid)
        .arg(time_text(since), time_text(refreshed))
        .toUtf8();
}

// A lock of this host and pid whose member key is value (JSON text), or left out when value is empty.
QByteArray lock_json_with(qint64 pid, const QByteArray& key, const QByteArray& value) {
    // Apart from the member under test everything is well formed, so when the lock is passed over,
    // that one member is the reason.
    const std::pair<QByteArray, QByteArray> members[] = {
        {"user", "\"Anna\""},
        {"host", '"' + local_host_name().toUtf8() + '"'},
        {"pid", QByteArray::number(pid)},
        {"since", "\"2026-12-17T09:12:03Z\""},
        {"refreshed", "\"2026-12-17T09:14:03Z\""},
    };
    // With key "pid" and value "\"5\"" the result holds "pid":"5"; with an empty value the pid
    // member is missing altogether. The other members keep their place and text.
    QByteArrayList texts;
    for (const auto& [name, text] : members)
        if (name != key)
            texts << '"' + name + "\":" + text;
        else if (!value.isEmpty())
            texts << '"' + name + "\":" + value;
    return '{' + texts.join(',') + '}';
}

// Session 0123456789ab gives .spec_NoRef.json.0123456789ab.lock. A session has to be twelve
// lower-case hexadecimal digits, or the lock is not recognised by its name.
QString lock_path(const QString& folder, const QString& session, const QString& comment = comment_name) {
    return QDir(folder).filePath('.' + comment + '.' + session + ".lock");
}

// Opens for reading because that leaves the content alone, while the open handle is still enough
// to set the time. Call it after the last write to the file, which would otherwise bring the time
// back to now.
void set_modified(const QString& path, const QDateTime& time) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Signal 0 delivers nothing and only asks whether the process could be signalled. EPERM means it
// exists but belongs to another account, so it counts as running.
bool runs(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// A folder with a review folder and a comment file in it.
struct Project {
    // The order of the members matters: review is built from dir, and comment from review. The
    // folder is deleted with the Project, so locks and views on it are declared later in a test
    // and thereby end first.
    QTemporaryDir dir;
    QString review = dir.filePath("Review and Response");
    QString comment = QDir(review).filePath(comment_name);
    // The review folder has to exist before the comment file can be written into it.
    Project() {
        QDir().mkpath(review);
        write_all(comment, "{}");
    }
};

// Points into found, so the result holds only while that vector lives unchanged. The first match
// wins, and a null pointer means nobody has that name.
const Presence* find_user(const std::vector<Presence>& found, const QString& user) {
    for (const Presence& presence : found)
        if (presence.user == user) return &presence;
    return nullptr;
}

// A read-only view of folder at mount_point, in a mount namespace of this process alone. Needs root.
class ReadOnlyView {
public:
    // Binds the folder to the mount point, then makes the binding read-only. A failure leaves its
    // reason in why_ instead of throwing, so the test can skip itself where it lacks the rights.
    ReadOnlyView(const QString& folder, const QString& mount_point) : point_(QFile::encodeName(mount_point)) {
        // Static, so the process leaves the shared namespace once and stays in its own for the
        // rest of the run. Making every mount below the root private keeps the binding from
        // spreading back to the system's namespace.
        static const bool private_namespace =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!private_namespace) {
            why_ = QStringLiteral("no private mount namespace: %1").arg(std::strerror(errno));
            return;
        }
        if (::mount(QFile::encodeName(folder).constData(), point_.constData(), nullptr, MS_BIND, nullptr) !=
            0) {
            why_ = QStringLiteral("cannot bind the folder: %1").arg(std::strerror(errno));
            return;
        }
        // Set before the remount, so that the destructor takes the binding away even when making
        // it read-only fails.
        mounted_ = true;
        // Linux ignores the read-only flag on the call that creates a bind mount, so it needs this
        // second call, a remount of the binding alone. The folder itself stays writable at its own
        // path.
        if (::mount(nullptr, point_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            why_ = QStringLiteral("cannot make the view read-only: %1").arg(std::strerror(errno));
    }
    ~ReadOnlyView() {
        // Detaches even if something still has the view open. It has to happen before Project
        // deletes its folder, since the mount point lies inside it.
        if (mounted_) ::umount2(point_.constData(), MNT_DETACH);
    }
    // Both conditions are needed: after a failed remount the view is mounted, yet still writable.
    bool ok() const { return mounted_ && why_.isEmpty(); }
    const QString& why() const { return why_; }

private:
    QByteArray point_;
    bool mounted_ = false;
    QString why_;
};

// Runs as the account nobody for one scope (root only), which may not signal root's processes: the
// real and effective ids are nobody's, the saved one stays root's to come back with.
class AsNobody {
public:
    // Fails without root rights, and active_ then stays false. Only user ids change; the process
    // keeps its groups, so group permissions decide what it can read meanwhile.
    AsNobody() : active_(::setresuid(65534, 65534, 0) == 0) {}
    // Possible because the saved id is still root's. Going on as nobody would spoil every later
    // test, so a failure ends the whole run.
    ~AsNobody() {
        if (active_ && ::setresuid(0, 0, 0) != 0) qFatal("cannot become root again");
    }
    bool active() const { return active_; }

private:
    bool active_;
};

// What befalls a lock between being seen and being closed or taken over. Touched differs by test:
// closing rewrites the file with one more blank, the take-over moves only its time.
enum class Between { Nothing, Refreshed, Touched, ReplacedByLink, Removed };
// What stands in the place of a lock. Only File uses the content, key and value columns; the other
// kinds are made by the test itself.
enum class Odd { File, Folder, LinkToLock, DanglingLink, Pipe };
// Tables name the kind of process, as its number is not known until the row runs.
enum class Pid { Dead, RunningChild, ThisProcess, OtherAccount };

}  // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for its
// namesake, which then runs once per row with fresh locals. What outlives a row is process-wide
// state, such as the environment and the user ids, so a test that changes it has to put it back.
class PresenceTest : public QObject {
    Q_OBJECT

private slots:
    // Two PresenceLocks in one process act as two windows. The test checks the name and the full
    // text of Anna's lock first, then what each window sees of the other.
    void lock_is_written_and_seen_by_another_window() {
        Project project;
        // Cut to whole seconds because the lock's text has no fraction. A lock made at
        // 10:00:05.700 says 10:00:05, which would lie before an uncut start of 10:00:05.690. The
        // end time may keep its fraction, as cutting only moves a time back.
        const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        PresenceLock anna(project.comment, QString::fromUtf8("Anna Müller"));
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QFileInfo lock(anna.lock_file());
        QCOMPARE(lock.absolutePath(), QFileInfo(project.review).absoluteFilePath());
        QVERIFY2(QRegularExpression("^\\.spec_NoRef\\.json\\.[0-9a-f]{12}\\.lock$")
                     .match(lock.fileName())
                     .hasMatch(),
                 qPrintable(lock.fileName()));

        const QByteArray bytes = read_all(anna.lock_file());
        // The second in which the lock was made cannot be known beforehand, so it is taken from
        // the file, checked against the two bounds, and then used to build the expected text.
        const QRegularExpressionMatch since_match =
            QRegularExpression("\"since\": \"([^\"]*)\"").match(bytes);
        QVERIFY2(since_match.hasMatch(), bytes.constData());
        const QString since_text = since_match.captured(1);
        const QDateTime since = QDateTime::fromString(since_text, Qt::ISODate);
        QVERIFY2(since >= before && since <= after, qPrintable(since_text));
        // Compares the whole file, so the order of members, the indentation and the missing final
        // line break are all fixed. %3 stands twice: in a new lock "refreshed" equals "since".
        const QByteArray expected =
            QStringLiteral(
                "{\n"
                "    \"user\": \"Anna Müller\",\n"
                "    \"host\": \"%1\",\n"
                "    \"pid\": %2,\n"
                "    \"since\": \"%3\",\n"
                "    \"refreshed\": \"%3\",\n"
                "    \"machine_id\": \"%4\",\n"
                "    \"process_start\": \"%5\"\n"
                "}")
                .arg(local_host_name())
                .arg(QCoreApplication::applicationPid())
                .arg(since_text, local_machine_id(), this_process_holder().process_start)
                .toUtf8();
        QCOMPARE(bytes, expected);

        PresenceLock bob(project.comment, "Bob");
        QVERIFY(bob.lock_file() != anna.lock_file());

        // Bob's window passes its own lock file so as not to be told about itself.
        const std::vector<Presence> seen_by_bob =
            others_on(project.comment, bob.lock_file(), presence_stale_after);
        QCOMPARE(seen_by_bob.size(), std::size_t(1));
        const Presence& seen = seen_by_bob.front();
        QCOMPARE(seen.lock_file, anna.lock_file());
        QCOMPARE(seen.user, QString::fromUtf8("Anna Müller"));
        QCOMPARE(seen.host, local_host_name());
        QCOMPARE(seen.pid, QCoreApplication::applicationPid());
        QCOMPARE(seen.since, since);
        // Two seconds of slack cover the time the test itself takes and the whole seconds the idle
        // time is counted in.
        QVERIFY2(seen.idle_seconds <= 2, qPrintable(QString::number(seen.idle_seconds)));
        QVERIFY(!seen.stale);

        const std::vector<Presence> seen_by_anna =
            others_on(project.comment, anna.lock_file(), presence_stale_after);
        QCOMPARE(seen_by_anna.size(), std::size_t(1));
        QCOMPARE(seen_by_anna.front().user, QString("Bob"));

        // A window without a lock of its own (reading only) sees both; the paths may be spelled apart.
        QCOMPARE(others_on(project.comment, QString(), presence_stale_after).size(), std::size_t(2));
        // The result would be 2 if the own lock were compared as plain text, since the detour
        // through ".." spells it differently from the folder listing.
        QCOMPARE(
            others_on(project.review + "/./" + comment_name,
                      project.review + "/../Review and Response/" + QFileInfo(bob.lock_file()).fileName(),
                      presence_stale_after)
                .size(),
            std::size_t(1));

        // The probes that learned the server's time are gone again.
        QStringList expected_entries{comment_name, lock.fileName(), QFileInfo(bob.lock_file()).fileName()};
        // Which of the two session parts sorts first is not known beforehand, while the listing
        // comes sorted by name.
        expected_entries.sort();
        QCOMPARE(entries(project.review), expected_entries);
    }

    // Ages the lock by an hour, refreshes it, and expects it live again with the same start; then
    // deletes it and expects the same refresh to make it anew.
    void refresh_renews_and_remakes_the_lock() {
        Project project;
        PresenceLock anna(project.comment, "Anna");
        const QByteArray first = read_all(anna.lock_file());
        // Only the file's time moves back, while the text still says it is fresh. The stale result
        // therefore comes from the modification time.
        set_modified(anna.lock_file(), QDateTime::currentDateTimeUtc().addSecs(-3600));
        std::vector<Presence> found = others_on(project.comment, QString(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(1));
        QVERIFY2(found.front().idle_seconds >= 3598 && found.front().idle_seconds <= 3602,
                 qPrintable(QString::number(found.front().idle_seconds)));
        QVERIFY(found.front().stale);
        const QDateTime since = found.front().since;

        anna.refresh();
        found = others_on(project.comment, QString(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(1));
        QVERIFY(found.front().idle_seconds <= 2);
        QVERIFY(!found.front().stale);
        // A refresh says the window is still there, not that it was opened again, so the start
        // time has to survive it.
        QCOMPARE(found.front().since, since);
        const QByteArray renewed = read_all(anna.lock_file());
        const QString refreshed =
            QRegularExpression("\"refreshed\": \"([^\"]*)\"").match(renewed).captured(1);
        QVERIFY2(QDateTime::fromString(refreshed, Qt::ISODate) >= since, renewed.constData());
        // Only "refreshed" may differ from the first content.
        const QRegularExpression refreshed_member("\"refreshed\": \"[^\"]*\"");
        QCOMPARE(QString::fromUtf8(renewed).remove(refreshed_member),
                 QString::fromUtf8(first).remove(refreshed_member));

        // Someone took it away (a colleague's take-over, a cleanup): the next refresh makes it again.
        QVERIFY(QFile::remove(anna.lock_file()));
        anna.refresh();
        QVERIFY(QFileInfo(anna.lock_file()).isFile());
        QCOMPARE(others_on(project.comment, QString(), presence_stale_after).size(), std::size_t(1));
    }

    // Renaming the review folder away makes its path vanish as a lost mount would. The same
    // PresenceLock has to live through that and make its file again afterwards, without being
    // constructed anew.
    void refresh_survives_a_drive_that_goes_away() {
        Project project;
        const QString away = project.dir.filePath("unmounted");
        PresenceLock anna(project.comment, "Anna");
        const QString name = QFileInfo(anna.lock_file()).fileName();

        QVERIFY(QDir().rename(project.review, away));
        anna.refresh();  // must not throw
        // The refresh must not remake the folder just to have somewhere to put the lock.
        QVERIFY(!entry_exists(project.review));
        // The drive comes back without the lock (the server was restored, or someone cleaned up).
        QVERIFY(QFile::remove(QDir(away).filePath(name)));
        QVERIFY(QDir().rename(away, project.review));
        anna.refresh();
        QVERIFY(QFileInfo(anna.lock_file()).isFile());
        QCOMPARE(others_on(project.comment, QString(), presence_stale_after).front().user, QString("Anna"));
    }

    // A missing lock is made again by refresh, but a link in its place is not: the target keeps
    // its bytes and the link stays where it is.
    void refresh_does_not_write_through_a_link() {
        Project project;
        const QString outside = project.dir.filePath("outside.txt");
        write_all(outside, "not yours");
        PresenceLock anna(project.comment, "Anna");
        QVERIFY(QFile::remove(anna.lock_file()));
        QVERIFY(QFile::link(outside, anna.lock_file()));
        anna.refresh();
        QCOMPARE(read_all(outside), QByteArray("not yours"));
        QVERIFY(QFileInfo(anna.lock_file()).isSymLink());
    }

    // The removed column says whether closing deletes the file. It is false for "removed already"
    // too, where nothing is left to delete, so the test has to treat that row apart.
    void closing_removes_only_its_own_file_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("removed");
        QTest::newRow("untouched") << int(Between::Nothing) << true;
        QTest::newRow("refreshed, then closed") << int(Between::Refreshed) << true;
        QTest::newRow("rewritten by someone else") << int(Between::Touched) << false;
        QTest::newRow("replaced by a link") << int(Between::ReplacedByLink) << false;
        QTest::newRow("removed already") << int(Between::Removed) << false;
    }
    void closing_removes_only_its_own_file() {
        QFETCH(int, change);
        QFETCH(bool, removed);
        Project project;
        const QString outside = project.dir.filePath("outside.json");
        // The link's target is a well-formed lock of this very host and process. Judged by its
        // content alone it would pass for Anna's own.
        write_all(outside, lock_json("Anna", local_host_name(), QCoreApplication::applicationPid()));
        // Declared outside the inner block, because the lock object ends with that block and its
        // path is still needed for the checks.
        QString path;
        {
            PresenceLock anna(project.comment, "Anna");
            path = anna.lock_file();
            switch (Between(change)) {
                case Between::Nothing:
                    break;
                case Between::Refreshed:
                    anna.refresh();
                    break;
                case Between::Touched:
                    // One more blank keeps the JSON valid and the members the same, yet the bytes
                    // are no longer those this lock wrote, so closing has to leave the file.
                    write_all(path, read_all(path) + " ");
                    break;
                case Between::ReplacedByLink:
                    QVERIFY(QFile::remove(path));
                    QVERIFY(QFile::link(outside, path));
                    break;
                case Between::Removed:
                    QVERIFY(QFile::remove(path));
                    break;
            }
        }
        // Traced: untouched gives !true, so no entry; rewritten gives !false and another change
        // than Removed, so the entry stays; removed already gives false through the second half.
        QCOMPARE(entry_exists(path), !removed && Between(change) != Between::Removed);
        QVERIFY(QFileInfo(outside).isFile());
    }

    // In each row the parent of the comment file is unfit: absent, a plain file, or a link to a
    // folder. The last could be written to, and is refused because it is a link.
    void lock_cannot_be_made_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("no such folder") << "missing/spec_NoRef.json";
        QTest::newRow("folder is a file") << "file/spec_NoRef.json";
        QTest::newRow("review folder is a link") << "linked/Review and Response/spec_NoRef.json";
    }
    // Expects the constructor to throw an Error with a message, and to leave nothing behind,
    // neither a lock nor a temporary file, in the folder the link leads to.
    void lock_cannot_be_made() {
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        write_all(dir.filePath("file"), "plain");
        QVERIFY(QDir().mkpath(dir.filePath("linked")));
        QVERIFY(QFile::link(elsewhere, dir.filePath("linked/Review and Response")));

        try {
            PresenceLock lock(dir.filePath(where), "Anna");
            QFAIL(qPrintable("a lock was made at " + lock.lock_file()));
        } catch (const Error& error) {
            QVERIFY(!QString::fromUtf8(error.what()).isEmpty());
        }
        QCOMPARE(entries(elsewhere), QStringList());
        QCOMPARE(read_all(dir.filePath("file")), QByteArray("plain"));
    }

    // The lock behind the link is stale on both counts, its process gone and its time an hour
    // back. Only the link in the path can keep it from being reported or removed.
    void linked_review_folder_is_neither_read_nor_written() {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(dir.filePath("project")));
        const QString review = dir.filePath("project/Review and Response");
        QVERIFY(QFile::link(elsewhere, review));
        const QString lock = lock_path(elsewhere, "0123456789ab");
        write_all(lock, lock_json("Anna", local_host_name(), dead_pid()));
        set_modified(lock, QDateTime::currentDateTimeUtc().addSecs(-3600));

        QVERIFY(others_on(QDir(review).filePath(comment_name), QString(), presence_stale_after).empty());
        QCOMPARE(remove_dead_locks_of_this_host(review), 0);
        // Filled by hand with the true bytes and time, as a reader that follows links would have
        // done. That gets past the comparison with the file, so remove_stale has to notice the
        // linked folder itself.
        Presence presence;
        presence.lock_file = QDir(review).filePath(QFileInfo(lock).fileName());
        presence.bytes = read_all(lock);
        presence.modified = QFileInfo(lock).lastModified().toUTC();
        presence.stale = true;
        QVERIFY(!remove_stale(presence));
        QCOMPARE(entries(elsewhere), QStringList{QFileInfo(lock).fileName()});
    }

    // All these locks are freshly written, so a stale result can only come from the process being
    // gone. Host names are compared without regard to case.
    void whether_the_process_runs_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("stale");
        const QString here = local_host_name();
        QTest::newRow("this host, process gone") << here << int(Pid::Dead) << true;
        QTest::newRow("this host in other case, process gone") << here.toUpper() << int(Pid::Dead) << true;
        QTest::newRow("this host, process runs") << here << int(Pid::RunningChild) << false;
        QTest::newRow("this host, another window of this process") << here << int(Pid::ThisProcess) << false;
        QTest::newRow("this host, a process of another account") << here << int(Pid::OtherAccount) << false;
        // Another host's process numbers say nothing here: only the file's age counts.
        QTest::newRow("other host, a number no process has here") << other_host << int(Pid::Dead) << false;
    }
    void whether_the_process_runs() {
        QFETCH(QString, host);
        QFETCH(int, pid);
        QFETCH(bool, stale);
        Project project;
        RunningChild child;
        qint64 number = 0;
        switch (Pid(pid)) {
            case Pid::Dead:
                // The number is checked with runs() at once, since the row means nothing if a
                // process has it.
                number = dead_pid();
                QVERIFY(!runs(number));
                break;
            case Pid::RunningChild:
                number = child.pid();
                break;
            case Pid::ThisProcess:
                number = QCoreApplication::applicationPid();
                break;
            case Pid::OtherAccount:
                // A process may not signal another account's: root looks on as nobody, anyone else
                // at the first process, which is root's.
                number = ::geteuid() == 0 ? child.pid() : 1;
                break;
        }
        const QString lock = lock_path(project.review, "0123456789ab");
        write_all(lock, lock_json("Anna", host, number));
        std::optional<AsNobody> as_nobody;
        if (Pid(pid) == Pid::OtherAccount && ::geteuid() == 0) {
            // nobody keeps root's group: the group's bits are the ones that count.
            for (const QString& path : {project.dir.path(), project.review, lock})
                QVERIFY(QFile::setPermissions(
                    path, QFile::permissions(path) | QFile::ReadGroup |
                              (QFileInfo(path).isDir() ? QFile::ExeGroup : QFile::ReadGroup)));
            as_nobody.emplace();
            QVERIFY(as_nobody->active());
            // Confirms the premise of the row: the child exists, but this account is refused when
            // it asks. Without that refusal the row would only repeat the one for a running child.
            QVERIFY(::kill(pid_t(number), 0) != 0 && errno == EPERM);
        }
        const std::vector<Presence> found = others_on(project.comment, QString(), presence_stale_after);
        // Root again before the checks, which return from the test when they fail, and before the
        // child and the folder have to be cleaned up.
        as_nobody.reset();
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().pid, number);
        QCOMPARE(found.front().stale, stale);
        QVERIFY(found.front().idle_seconds <= 2);
    }

    // Lays out one lock of each kind and expects exactly the two of this host with a dead process
    // to go. A lock for another comment file in the folder goes too, as the sweep covers the
    // folder and not one document.
    void dead_locks_of_this_host_are_removed_at_start() {
        Project project;
        RunningChild child;
        const QString here = local_host_name();
        const qint64 dead = dead_pid();
        QVERIFY(!runs(dead));
        const QString outside = project.dir.filePath("outside.lock");
        const QByteArray outside_bytes = lock_json("Anna", here, dead);
        write_all(outside, outside_bytes);
        QVERIFY(QDir().mkpath(project.review + "/sub"));

        const QString crashed = lock_path(project.review, "000000000001");
        const QString crashed_other_file = lock_path(project.review, "000000000002", "other_NoRef.json");
        const QString running = lock_path(project.review, "000000000003");
        const QString this_process = lock_path(project.review, "000000000004");
        const QString other_host_dead = lock_path(project.review, "000000000005");
        const QString linked = lock_path(project.review, "000000000006");
        // Would qualify by its content; it stays because the sweep does not go into subfolders.
        const QString nested = lock_path(project.review + "/sub", "000000000007");
        write_all(crashed, lock_json("Anna", here, dead));
        write_all(crashed_other_file, lock_json("Anna", here, dead));
        write_all(running, lock_json("Anna", here, child.pid()));
        write_all(this_process, lock_json("Anna", here, QCoreApplication::applicationPid()));
        write_all(other_host_dead, lock_json("Bob", other_host, dead));
        // The target names this host and a dead process, so a sweep that followed links would
        // count three instead of two.
        QVERIFY(QFile::link(outside, linked));
        write_all(nested, lock_json("Anna", here, dead));

        QCOMPARE(remove_dead_locks_of_this_host(project.review), 2);
        QVERIFY(!entry_exists(crashed));
        QVERIFY(!entry_exists(crashed_other_file));
        for (const QString& kept : {running, this_process, other_host_dead, linked, nested, outside})
            QVERIFY2(entry_exists(kept), qPrintable(kept));
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(read_all(outside), outside_bytes);
        // A second sweep finds nothing more to do, so what the first one kept was not merely left
        // for later.
        QCOMPARE(remove_dead_locks_of_this_host(project.review), 0);
    }

    void idle_time_is_the_file_servers_data() {
        QTest::addColumn<int>("file_age");       // seconds the file's modification time lies back
        QTest::addColumn<int>("refreshed_age");  // seconds the "refreshed" text lies back
        QTest::addColumn<bool>("stale");
        // Negative ages lie ahead of now. The first three rows change only the writer's text, and
        // the idle time must not follow it.
        QTest::newRow("fresh file, fresh text") << 0 << 0 << false;
        QTest::newRow("fresh file, writer's clock hours behind") << 0 << 5 * 3600 << false;
        QTest::newRow("fresh file, writer's clock hours ahead") << 0 << -5 * 3600 << false;
        QTest::newRow("old file, fresh text") << 3600 << 0 << true;
        // This row and the next enclose the limit: 540 seconds is live, 660 is stale. The latter's
        // text is only 540 seconds old, so going by the text would call it live.
        QTest::newRow("nine minutes") << 9 * 60 << 0 << false;
        QTest::newRow("eleven minutes") << 11 * 60 << 9 * 60 << true;
        QTest::newRow("file time ahead of the server's now") << -300 << 0 << false;
    }
    // Writes the lock as another host, so that its process number plays no part and age alone
    // decides.
    void idle_time_is_the_file_servers() {
        QFETCH(int, file_age);
        QFETCH(int, refreshed_age);
        QFETCH(bool, stale);
        Project project;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString lock = lock_path(project.review, "0123456789ab");
        write_all(lock, lock_json("Bob", other_host, 4242, now.addSecs(-refreshed_age - 60),
                                  now.addSecs(-refreshed_age)));
        // Has to follow the write, which set the time to now.
        set_modified(lock, now.addSecs(-file_age));
        const std::vector<Presence> found = others_on(project.comment, QString(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(1));
        // A file time ahead of now counts as no idle time: -300 gives 0, while 3600 stays 3600.
        const qint64 expected_idle = std::max(0, file_age);
        QVERIFY2(std::abs(found.front().idle_seconds - expected_idle) <= 2,
                 qPrintable(QString::number(found.front().idle_seconds)));
        QCOMPARE(found.front().stale, stale);
        // The start is handed on as the writer put it, wrong clock included. With the clock five
        // hours behind that is 18060 seconds before now: 18000 and the 60 added above.
        QCOMPARE(found.front().since,
                 QDateTime::fromString(time_text(now.addSecs(-refreshed_age - 60)), Qt::ISODate));
    }

    // With no way to write into the folder, the server's time cannot be learned from a probe file.
    // The ages still have to come out right, which they do here because both clocks are the same
    // machine's.
    void read_only_folder_falls_back_to_this_hosts_clock() {
        Project project;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString fresh = lock_path(project.review, "00000000000a");
        const QString old = lock_path(project.review, "00000000000b");
        write_all(fresh, lock_json("Anna", other_host, 11));
        write_all(old, lock_json("Bob", other_host, 12));
        set_modified(old, now.addSecs(-3600));
        // Taken from the writable side, so that a probe left in the folder would show up at the
        // end.
        const QStringList before = entries(project.review);

        const QString view = project.dir.filePath("read-only view");
        QVERIFY(QDir().mkpath(view));
        ReadOnlyView read_only(project.review, view);
        if (!read_only.ok()) QSKIP(qPrintable(read_only.why()));
        // Makes sure the view really refuses a new file; otherwise the probe would succeed and the
        // fallback would not be tried.
        QVERIFY(!QFile(QDir(view).filePath("try")).open(QIODevice::WriteOnly));

        const std::vector<Presence> found =
            others_on(QDir(view).filePath(comment_name), QString(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(2));
        const Presence* anna = find_user(found, "Anna");
        const Presence* bob = find_user(found, "Bob");
        QVERIFY(anna && bob);
        QVERIFY(!anna->stale);
        QVERIFY(anna->idle_seconds <= 2);
        QVERIFY(bob->stale);
        QVERIFY(std::abs(bob->idle_seconds - 3600) <= 2);
        QCOMPARE(entries(project.review), before);
    }

    // Each row spoils one thing about a lock. For File rows with an empty key the content column
    // is the whole file, so the row "empty" is a file of no bytes.
    void odd_lock_files_are_passed_over_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("content");  // the whole file, when key is empty
        QTest::addColumn<QByteArray>("key");      // otherwise a lock with this member changed
        QTest::addColumn<QByteArray>("value");    // to this JSON text, or left out when empty
        const QByteArray none;
        QTest::newRow("not JSON") << int(Odd::File) << QByteArray("Anna was here") << none << none;
        QTest::newRow("empty") << int(Odd::File) << none << none << none;
        QTest::newRow("an array") << int(Odd::File) << QByteArray("[\"Anna\"]") << none << none;
        // Takes off the last three characters, the Z, the closing quote and the brace, so the text
        // ends inside a string.
        QTest::newRow("cut off") << int(Odd::File) << lock_json("Anna", local_host_name(), 1).chopped(3)
                                 << none << none;
        QTest::newRow("no user") << int(Odd::File) << none << QByteArray("user") << none;
        QTest::newRow("user not a text") << int(Odd::File) << none << QByteArray("user") << QByteArray("7");
        QTest::newRow("no host") << int(Odd::File) << none << QByteArray("host") << none;
        QTest::newRow("no pid") << int(Odd::File) << none << QByteArray("pid") << none;
        // To kill(), 0 and negative numbers mean process groups and not one process. 1099511627776
        // is 2 to the 40th, more than a 32-bit process number holds. The others are not whole
        // numbers in JSON at all.
        for (const char* pid : {"\"5\"", "0", "-5", "1.5", "1099511627776", "null", "true"})
            QTest::newRow(qPrintable(QString("pid ") + pid))
                << int(Odd::File) << none << QByteArray("pid") << QByteArray(pid);
        QTest::newRow("no since") << int(Odd::File) << none << QByteArray("since") << none;
        QTest::newRow("since not a time")
            << int(Odd::File) << none << QByteArray("since") << QByteArray("\"Tuesday\"");
        QTest::newRow("too large to be a lock")
            << int(Odd::File) << none << QByteArray("user") << '"' + QByteArray(100 * 1024, 'A') + '"';
        // With no limit on the length this would pass for a lock of another host, an hour old, and
        // be reported as stale.
        QTest::newRow("host longer than any")
            << int(Odd::File) << none << QByteArray("host") << '"' + QByteArray(300, 'h') + '"';
        QTest::newRow("a folder") << int(Odd::Folder) << none << none << none;
        QTest::newRow("a link to a lock outside") << int(Odd::LinkToLock) << none << none << none;
        QTest::newRow("a dangling link") << int(Odd::DanglingLink) << none << none << none;
        QTest::newRow("a pipe") << int(Odd::Pipe) << none << none << none;
    }
    // Puts one odd entry beside one good lock. The good one has to be found all the same, so an
    // odd entry must neither stop the listing nor add to it.
    void odd_lock_files_are_passed_over() {
        QFETCH(int, kind);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        Project project;
        // Were the odd entry taken for a lock, it would name this host, a dead process and an old time:
        // stale on every count, and removed.
        const qint64 dead = dead_pid();
        const QString outside = project.dir.filePath("outside.lock");
        const QByteArray outside_bytes = lock_json("Anna", local_host_name(), dead);
        write_all(outside, outside_bytes);
        set_modified(outside, QDateTime::currentDateTimeUtc().addSecs(-3600));
        const QString odd = lock_path(project.review, "0123456789ab");
        switch (Odd(kind)) {
            case Odd::File:
                write_all(odd, key.isEmpty() ? content : lock_json_with(dead, key, value));
                // An hour back, so that a file wrongly accepted would be stale by age as well as
                // by its dead process.
                set_modified(odd, QDateTime::currentDateTimeUtc().addSecs(-3600));
                break;
            case Odd::Folder:
                QVERIFY(QDir().mkdir(odd));
                break;
            case Odd::LinkToLock:
                QVERIFY(QFile::link(outside, odd));
                break;
            case Odd::DanglingLink:
                QVERIFY(QFile::link(project.dir.filePath("nothing"), odd));
                break;
            case Odd::Pipe:
                // Opening a pipe for reading normally waits until someone opens it for writing. A
                // reader that did not look at the kind of entry first could hang here.
                QVERIFY(::mkfifo(QFile::encodeName(odd).constData(), 0600) == 0);
                break;
        }
        const QString valid = lock_path(project.review, "ba9876543210");
        write_all(valid, lock_json("Bob", other_host, 77));

        const std::vector<Presence> found = others_on(project.comment, QString(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().user, QString("Bob"));
        // The good lock belongs to another host, so any count above 0 would mean the odd entry was
        // removed.
        QCOMPARE(remove_dead_locks_of_this_host(project.review), 0);

        // Handed an entry that is no file of its own as if it were a stale lock, with what a reader
        // that follows links would have read, remove_stale still leaves it.
        if (Odd(kind) != Odd::File) {
            Presence as_if = found.front();
            as_if.lock_file = odd;
            as_if.stale = true;
            as_if.bytes = read_all(outside);
            as_if.modified = QFileInfo(outside).lastModified().toUTC();
            QVERIFY(!remove_stale(as_if));
        }

        QVERIFY(entry_exists(odd));
        QCOMPARE(read_all(outside), outside_bytes);
        QVERIFY(entry_exists(valid));
    }

    // A folder of hundreds of locks: the newest are read, the others counted, whatever they hold, and
    // only regular files count.
    void newest_locks_are_read_and_the_rest_counted() {
        Project project;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Locks too large to be any, as hard links of one file: regular files all, and old.
        const QString big = project.dir.filePath("big.lock");
        // A name of 61440 letters makes the file too large to be read as a lock. Hard links give
        // 300 such files without writing each one, and unlike symbolic links they are regular
        // files.
        write_all(big, lock_json(QString(60 * 1024, u'A'), other_host, 77));
        set_modified(big, now.addSecs(-7200));
        for (int i = 0; i < 300; ++i)
            QVERIFY(::link(QFile::encodeName(big).constData(),
                           QFile::encodeName(
                               lock_path(project.review, QStringLiteral("%1").arg(i, 12, 16, QChar(u'0'))))
                               .constData()) == 0);
        for (int i = 0; i < 40; ++i) {
            // The number fills eleven hexadecimal digits after the b, so 10 gives b0000000000a, a
            // valid session of twelve digits.
            const QString path = lock_path(project.review, QStringLiteral("b%1").arg(i, 11, 16, QChar(u'0')));
            write_all(path, lock_json(QStringLiteral("User %1").arg(i), other_host, 100 + i));
            // User 0 is forty minutes old and User 39 one minute. All are newer than the large
            // files, which lie two hours back, so the newest entries are known exactly.
            set_modified(path, now.addSecs(-60 * (40 - i)));
        }
        // The newest entries are no files at all.
        QVERIFY(QDir().mkdir(lock_path(project.review, "c00000000001")));
        QVERIFY(QFile::link(big, lock_path(project.review, "c00000000002")));
        QVERIFY(::mkfifo(QFile::encodeName(lock_path(project.review, "c00000000003")).constData(), 0600) ==
                0);

        // Starts at -1, which is no possible count, so a call that left it unset would show.
        int not_read = -1;
        const std::vector<Presence> found =
            others_on(project.comment, QString(), presence_stale_after, &not_read);
        QStringList users;
        for (const Presence& presence : found) users << presence.user;
        users.sort();
        QStringList expected;
        // The newest are those with the highest numbers, up to the read limit; this presumes a
        // limit of at most 40. Both lists are sorted as text, where "User 10" comes before "User
        // 9".
        for (int i = 40 - presence_read_limit; i < 40; ++i) expected << QStringLiteral("User %1").arg(i);
        expected.sort();
        QCOMPARE(users, expected);
        // Of the 340 regular files the limit's worth is read and the rest counted. The folder, the
        // link and the pipe are in neither number.
        QCOMPARE(not_read, 300 + 40 - presence_read_limit);
    }

    // Thousands of locks with long names: a bounded number is looked at, and what the bar says of
    // them stays short.
    void thousands_of_locks_stay_bounded() {
        Project project;
        const QString big = project.dir.filePath("big.lock");
        write_all(big, lock_json(QString(60 * 1024, u'A'), other_host, 77));
        set_modified(big, QDateTime::currentDateTimeUtc().addSecs(-7200));
        const int count = 5000;
        for (int i = 0; i < count; ++i)
            QVERIFY(::link(QFile::encodeName(big).constData(),
                           QFile::encodeName(
                               lock_path(project.review, QStringLiteral("%1").arg(i, 12, 16, QChar(u'0'))))
                               .constData()) == 0);
        // A regular file with a lock's name counts although its content is none; the link added
        // next does not count.
        write_all(lock_path(project.review, "ffffffffff01"), "not a lock");
        QVERIFY(QFile::link(big, lock_path(project.review, "ffffffffff02")));
        PresenceLock anna(project.comment, "Anna");
        PresenceLock bert(project.comment, "Bert");

        int not_read = -1;
        const std::vector<Presence> found =
            others_on(project.comment, bert.lock_file(), presence_stale_after, &not_read);
        QVERIFY(found.size() <= std::size_t(presence_read_limit));
        // Every regular lock but this window's own is either read or counted; the link is neither.
        const int read = std::min(presence_read_limit, count + 2);
        QCOMPARE(not_read, count + 2 - read);
        // Anna's is the only one of them that can be read as a lock. She may also be missing,
        // since only a bounded number is looked at.
        for (const Presence& presence : found) QCOMPARE(presence.user, QString("Anna"));
        const QString summary = presence_summary(found, not_read);
        QVERIFY2(summary.size() < 200, qPrintable(summary.left(300)));
        // Anna, when she was among the locks looked at, and the count of the rest.
        QVERIFY(found.size() <= 1);
        // The count is grouped the English way, as in 4,998, whatever the language of the machine.
        QVERIFY2(summary.endsWith(QStringLiteral("%1 others have this document open")
                                      .arg(QLocale(QLocale::English).toString(not_read))),
                 qPrintable(summary));
    }

    // The cut name is 100 characters long with the ellipsis included: 99 letters and the one that
    // marks the cut.
    void long_user_name_is_cut() {
        Project project;
        const QString name = QString(150, u'n');
        write_all(lock_path(project.review, "0123456789ab"), lock_json(name, other_host, 77));
        const std::vector<Presence> found = others_on(project.comment, QString(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().user, QString(99, u'n') + QChar(0x2026));
    }

    void what_the_bar_says_data() {
        QTest::addColumn<QStringList>("users");  // read, in order; a "*" ending marks a stale one
        QTest::addColumn<int>("not_read");
        QTest::addColumn<QString>("expected");
        // At most two people are named in the short form, and the others are those read but not
        // named plus those not read.
        QTest::newRow("two named, thousands more")
            << QStringList{"Anna", "Bert"} << 4998 << "Anna, Bert and 4,998 others have this document open";
        QTest::newRow("one named, one more")
            << QStringList{"Anna"} << 1 << "Anna and 1 other have this document open";
        QTest::newRow("none read") << QStringList{} << 3 << "3 others have this document open";
        // Four were read and none left unread, so two are named and the other two counted.
        QTest::newRow("more read than are named") << QStringList{"Anna", "Bert", "Carl", "Dora"} << 0
                                                  << "Anna, Bert and 2 others have this document open";
        QTest::newRow("nameless") << QStringList{"", "Bert"} << 7
                                  << "Someone, Bert and 7 others have this document open";
        // The 11 others are Carl and the ten unread. The two stale ones are Bert, who is named,
        // and Carl, who is only counted.
        QTest::newRow("some stale")
            << QStringList{"Anna", "Bert*", "Carl*"} << 10
            << "Anna, Bert and 11 others have this document open; 2 of them not seen for "
               "10 minutes or more: those locks are stale";
        // With nobody unread and few enough to list, each gets a sentence of its own. The idle
        // time of 3700 seconds is said as 61 whole minutes.
        QTest::newRow("a few, each said")
            << QStringList{"Anna", "Bert*"} << 0
            << "Anna (host ws-1) has this document open since 00:01. Bert (host ws-1) has this document open "
               "since 00:01, but has not been seen for 61 minutes: the lock is stale";
        QTest::newRow("nobody") << QStringList{} << 0 << "";
    }
    void what_the_bar_says() {
        QFETCH(QStringList, users);
        QFETCH(int, not_read);
        QFETCH(QString, expected);
        std::vector<Presence> others;
        for (const QString& user : users) {
            Presence presence;
            presence.user = user.endsWith('*') ? user.chopped(1) : user;
            presence.stale = user.endsWith('*');
            presence.idle_seconds = presence.stale ? 3700 : 5;
            presence.host = "ws-1";
            // One minute past midnight in local time, handed over as UTC. The expected 00:01 thus
            // holds in whatever time zone the test runs, provided the summary turns it back into
            // local time.
            presence.since = QDateTime(QDate::currentDate(), QTime(0, 1)).toUTC();
            others.push_back(presence);
        }
        QCOMPARE(presence_summary(others, not_read), expected);
    }

    // Each name misses the pattern of this comment file's locks in one respect. The second is a
    // lock of a file called spec_NoRef.json.0123456789ab, which a mere comparison of the beginning
    // would take in.
    void names_that_are_not_locks_of_the_comment_file_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("another comment file's") << ".other_NoRef.json.0123456789ab.lock";
        QTest::newRow("a longer comment file name's") << ".spec_NoRef.json.0123456789ab.0123456789ab.lock";
        QTest::newRow("the comment file's name as a prefix") << ".spec_NoRef.json2.0123456789ab.lock";
        QTest::newRow("session too short") << ".spec_NoRef.json.0123456789a.lock";
        QTest::newRow("session too long") << ".spec_NoRef.json.0123456789abc.lock";
        QTest::newRow("session in capitals") << ".spec_NoRef.json.0123456789AB.lock";
        QTest::newRow("session not hexadecimal") << ".spec_NoRef.json.0123456789xy.lock";
        QTest::newRow("not hidden") << "spec_NoRef.json.0123456789ab.lock";
        QTest::newRow("a temporary file of a lock") << ".spec_NoRef.json.0123456789ab.lock~tlmAbC12";
        QTest::newRow("another ending") << ".spec_NoRef.json.0123456789ab.lck";
    }
    // The content is a good lock from another host, so the name alone has to keep it out.
    void names_that_are_not_locks_of_the_comment_file() {
        QFETCH(QString, name);
        Project project;
        write_all(QDir(project.review).filePath(name), lock_json("Bob", other_host, 77));
        QVERIFY(others_on(project.comment, QString(), presence_stale_after).empty());
    }

    // The names that tell a colleague came or went are the locks others_on reads, for comment files
    // whose names read as patterns too.
    void lock_files_are_those_of_the_name_as_spelled_data() {
        // Read as a wildcard pattern, each of the last three names would match its look-alike:
        // spec[1] stands for spec1, and spec* for spec-old. The plain row differs in case only,
        // which a listing by pattern may disregard.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("look_alike");
        QTest::newRow("plain") << "spec_NoRef.json"
                               << "SPEC_NoRef.json";
        QTest::newRow("brackets") << "spec[1]_NoRef.json"
                                  << "spec1_NoRef.json";
        QTest::newRow("star") << "spec*_NoRef.json"
                              << "spec-old_NoRef.json";
        QTest::newRow("question mark") << "spec?_NoRef.json"
                                       << "specX_NoRef.json";
    }
    void lock_files_are_those_of_the_name_as_spelled() {
        QFETCH(QString, name);
        QFETCH(QString, look_alike);
        QTemporaryDir dir;
        const QString comment = dir.filePath(name);
        write_all(comment, "{}");
        write_all(dir.filePath(look_alike), "{}");
        PresenceLock look_alike_lock(dir.filePath(look_alike), "Carl");
        // Only the look-alike has a lock so far, so anything listed here was matched by pattern or
        // without regard to case.
        QCOMPARE(lock_files_of(comment), QStringList());

        PresenceLock anna(comment, "Anna");
        PresenceLock bob(comment, "Bob");
        QStringList expected{QFileInfo(anna.lock_file()).fileName(), QFileInfo(bob.lock_file()).fileName()};
        expected.sort();
        // The list has bare file names in sorted order and includes the caller's own lock, unlike
        // others_on, which is told to leave that one out.
        QCOMPARE(lock_files_of(comment), expected);
        QCOMPARE(others_on(comment, anna.lock_file(), presence_stale_after).size(), std::size_t(1));
    }

    void stale_lock_is_taken_over_unless_it_changed_data() {
        QTest::addColumn<bool>("old");
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("removed");
        QTest::newRow("stale, untouched") << true << int(Between::Nothing) << true;
        QTest::newRow("stale, refreshed in between") << true << int(Between::Refreshed) << false;
        // A refresh in the same second writes the same text; only its time tells.
        QTest::newRow("stale, same text rewritten in between") << true << int(Between::Touched) << false;
        QTest::newRow("stale, replaced by a link in between")
            << true << int(Between::ReplacedByLink) << false;
        QTest::newRow("stale, removed in between") << true << int(Between::Removed) << false;
        QTest::newRow("live") << false << int(Between::Nothing) << false;
    }
    // Bob looks first, then something happens to Anna's lock, then Bob tries to remove what he
    // saw. The removal has to compare the file with the bytes and time in that Presence and leave
    // anything that changed.
    void stale_lock_is_taken_over_unless_it_changed() {
        QFETCH(bool, old);
        QFETCH(int, change);
        QFETCH(bool, removed);
        Project project;
        const QString outside = project.dir.filePath("outside.json");
        write_all(outside, "someone's file");
        PresenceLock anna(project.comment, "Anna");
        const QString path = anna.lock_file();
        // Ages the lock before Bob looks, so that the Presence he gets holds the old time. In the
        // live row it keeps its fresh time and nothing changes, and it still must not be removed.
        if (old) set_modified(path, QDateTime::currentDateTimeUtc().addSecs(-3600));
        PresenceLock bob(project.comment, "Bob");
        const std::vector<Presence> found = others_on(project.comment, bob.lock_file(), presence_stale_after);
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().stale, old);

        switch (Between(change)) {
            case Between::Nothing:
                break;
            case Between::Refreshed:
                anna.refresh();
                break;
            case Between::Touched:
                // Moves only the time and leaves the bytes alone, so comparing the content would
                // not be enough to notice.
                set_modified(path, QDateTime::currentDateTimeUtc());
                break;
            case Between::ReplacedByLink:
                QVERIFY(QFile::remove(path));
                QVERIFY(QFile::link(outside, path));
                break;
            case Between::Removed:
                QVERIFY(QFile::remove(path));
                break;
        }
        // Read after the change and not before it: what counts is that a refused removal alters
        // nothing. When the lock is already gone, both readings give the marker for an unreadable
        // file.
        const QByteArray before = read_all(path);
        QCOMPARE(remove_stale(found.front()), removed);
        QCOMPARE(entry_exists(path), !removed && Between(change) != Between::Removed);
        if (!removed) QCOMPARE(read_all(path), before);
        QCOMPARE(read_all(outside), QByteArray("someone's file"));
        QVERIFY(QFileInfo(bob.lock_file()).isFile());
    }

    // An empty value stands for a variable that is not set. USER goes before USERNAME, and the
    // bytes are read as UTF-8 in the last row.
    void account_name_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QString>("expected");
        QTest::newRow("USER") << QByteArray("anna") << QByteArray() << "anna";
        QTest::newRow("USERNAME") << QByteArray() << QByteArray("amueller") << "amueller";
        QTest::newRow("both: USER") << QByteArray("anna") << QByteArray("amueller") << "anna";
        QTest::newRow("not ASCII") << QString::fromUtf8("anna.müller").toUtf8() << QByteArray()
                                   << QString::fromUtf8("anna.müller");
    }
    void account_name() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, username);
        QFETCH(QString, expected);
        const QByteArray saved_user = qgetenv("USER");
        const QByteArray saved_username = qgetenv("USERNAME");
        // Asked separately because qgetenv gives an empty array both for a variable that is unset
        // and for one set to nothing, and the two have to be restored differently.
        const bool had_user = qEnvironmentVariableIsSet("USER");
        const bool had_username = qEnvironmentVariableIsSet("USERNAME");
        auto set = [](const char* name, const QByteArray& value) {
            value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
        };
        set("USER", user);
        set("USERNAME", username);
        // Kept in a variable so that the environment is back in place before the comparison, which
        // returns from the test when it fails and would otherwise leave its values to later code.
        const QString name = local_user_name();
        had_user ? qputenv("USER", saved_user) : qunsetenv("USER");
        had_username ? qputenv("USERNAME", saved_username) : qunsetenv("USERNAME");
        QCOMPARE(name, expected);
    }
};

// Supplies main() with a QCoreApplication and no graphical parts, so the tests run without a
// display. The moc output is included below because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_GUILESS_MAIN(PresenceTest)
#include "presence_test.moc"
