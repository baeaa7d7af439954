// The save lock between real processes of this test, on one host or acting as two (the host name and
// machine id given through the environment): never held by two at once, and a holder that was
// killed loses it at once on its own host, on another only after the stale time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <thread>

#include "files/json_text.h"
#include "files/lock_policy.h"
#include "review/saving_lock.h"

using namespace tallimar;
using namespace std::chrono_literals;

namespace {

constexpr int contenders = 3;
constexpr int rounds = 40;

// Takes the save lock of argv[2] rounds times; while it holds it, it makes the file argv[3]
// exclusively, which fails when another contender holds the lock too. Prints how often it took it.
int run_contender(char** argv) {
    const QString comment_file = QString::fromLocal8Bit(argv[2]);
    const QByteArray inside = argv[3];
    int taken = 0;
    for (int i = 0; i < rounds; ++i) {
        {
            const SavingLock lock = SavingLock::try_take(comment_file, SavingLock::default_wait);
            if (lock.held()) {
                const int fd = ::open(inside.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) {
                    std::printf("Held together\n");
                    return 1;
                }
                ++taken;
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(QRandomGenerator::global()->bounded(8)));
                ::close(fd);
                ::unlink(inside.constData());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(15)));
    }
    std::printf("Taken %d\n", taken);
    return 0;
}

// Takes the save lock of argv[2], says so and keeps it until it is killed.
int run_holder(char** argv) {
    const SavingLock lock(QString::fromLocal8Bit(argv[2]));
    if (!lock.held()) return 2;
    std::printf("Held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(300s);
    return 0;
}

// The environment of a process that acts as host number host (0: this host as it is).
QProcessEnvironment environment_of(int host) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TALLIMAR_HOST_NAME");
    env.remove("TALLIMAR_MACHINE_ID");
    if (host > 0) {
        env.insert("TALLIMAR_HOST_NAME", QStringLiteral("ws-%1").arg(host));
        env.insert("TALLIMAR_MACHINE_ID", QStringLiteral("%1").arg(host, 32, 10, QLatin1Char('0')));
    }
    return env;
}

void set_age(const QString& path, int seconds) {
    const timespec when{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

}  // namespace

class SavingLockTest : public QObject {
    Q_OBJECT

private slots:
    void the_lock_lies_beside_the_comment_file() {
        QCOMPARE(SavingLock::path_for("/p/Review and Response/spec_NoRef.json"),
                 QString("/p/Review and Response/.spec_NoRef.json.saving"));
        QTemporaryDir dir;
        const QString comment = dir.filePath("spec_NoRef.json");
        {
            SavingLock lock(comment);
            QVERIFY(lock.held());
            QVERIFY(QFileInfo(SavingLock::path_for(comment)).isFile());
            lock.release();
            QVERIFY(!lock.held());
            QVERIFY(!QFileInfo::exists(SavingLock::path_for(comment)));
        }
    }

    void processes_never_hold_it_together_data() {
        QTest::addColumn<bool>("as_hosts");
        QTest::newRow("on one host") << false;
        QTest::newRow("each on a host of its own") << true;
    }
    void processes_never_hold_it_together() {
        QFETCH(bool, as_hosts);
        QTemporaryDir dir;
        const QString comment = dir.filePath("spec_NoRef.json");
        const QString inside = dir.filePath("inside");
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < contenders; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment_of(as_hosts ? i + 1 : 0));
            process->start(QCoreApplication::applicationFilePath(), {"--contend", comment, inside});
            processes.push_back(std::move(process));
        }
        for (const auto& process : processes) {
            QVERIFY(process->waitForFinished(120000));
            const QByteArray said = process->readAllStandardOutput();
            QCOMPARE(process->exitCode(), 0);
            // Every try got the lock within its wait: the holds are short.
            QCOMPARE(said.trimmed(), QByteArray("Taken ") + QByteArray::number(rounds));
        }
        QVERIFY(!QFileInfo::exists(SavingLock::path_for(comment)));
        QVERIFY(!QFileInfo::exists(inside));
    }

    void a_killed_holder_data() {
        QTest::addColumn<bool>("other_host");
        QTest::newRow("on this host") << false;
        QTest::newRow("on another host") << true;
    }
    void a_killed_holder() {
        QFETCH(bool, other_host);
        QTemporaryDir dir;
        const QString comment = dir.filePath("spec_NoRef.json");
        const QString lock_file = SavingLock::path_for(comment);
        QProcess holder;
        holder.setProcessEnvironment(environment_of(other_host ? 7 : 0));
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", comment});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("Held\n"));

        QFile file(lock_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<LockHolder> written =
            lock_holder_in(read_json_text(file.readAll().toStdString()));
        QVERIFY(written);
        QCOMPARE(written->pid, holder.processId());
        QCOMPARE(written->machine_id, other_host ? QString(24, '0') + "00000007" : local_machine_id());
        QCOMPARE(is_this_host(*written), !other_host);

        QVERIFY(!SavingLock(comment, 300ms).held());
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));

        // On its own host a holder that is gone is known to be gone; another host's is only
        // known by a lock that nobody refreshes.
        std::optional<SavingLock> lock(std::in_place, comment, 0ms);
        QCOMPARE(lock->held(), !other_host);
        if (other_host) {
            set_age(lock_file, int(SavingLock::stale_after.count()) - 5);
            QVERIFY(!SavingLock(comment, 0ms).held());
            set_age(lock_file, int(SavingLock::stale_after.count()) + 5);
            lock.emplace(comment, 0ms);
            QVERIFY(lock->held());
        }
        lock.reset();
        QVERIFY(!QFileInfo::exists(lock_file));
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--contend") return run_contender(argv);
    if (argc == 3 && QByteArray(argv[1]) == "--hold") return run_holder(argv);
    QCoreApplication app(argc, argv);
    SavingLockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "saving_lock_test.moc"
