// Start-up as users run it: the real executable, copied into a folder of its own.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "pdf_fixtures.h"

using namespace tallimar;

namespace {

// A file that cannot be opened reads as an empty string, so the callers can count lines in a log
// before the program has created it.
QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Waits until the file at path holds at least `lines` lines.
bool wait_for_lines(const QString& path, int lines, int timeout_ms = 20000) {
    // Polls every 50 ms by reading the whole file again. Only newline characters count, so a
    // record whose end is not yet written does not satisfy the wait.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout_ms) {
        if (read_file(path).count('\n') >= lines) return true;
        QTest::qWait(50);
    }
    return false;
}

}  // namespace

// Each test launches the copied executable and judges it from outside, by its log, exit status and
// output. Qt Test runs the slots in the order they are declared, and the tests share
// program_folder: two_runs_append_manual_records compares its entire log, so it has to come before
// any other test that starts the program there.
class StartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp;
    QString program_folder;
    // The executable start() launches. Tests that need another folder layout point it at their own
    // copy and put the saved path back at the end.
    QString program;

    // The extra variables come after the inherited ones, so an entry such as LC_ALL=C replaces a
    // value from the system environment. The caller ends the process and deletes it; the test
    // object is its parent until then.
    QProcess* start(const QStringList& extra_environment = {}, const QStringList& arguments = {}) {
        auto* process = new QProcess(this);
        QStringList environment = QProcess::systemEnvironment() << "QT_QPA_PLATFORM=offscreen";
        environment << extra_environment;
        process->setEnvironment(environment);
        process->setWorkingDirectory(temp.path());  // not the program folder
        process->start(program, arguments);
        process->waitForStarted();
        return process;
    }

    void stop(QProcess* process) {
        // Killing gives the program no chance to run any shutdown code, so whatever the log holds
        // afterwards was written while it was running.
        process->kill();
        process->waitForFinished();
        delete process;
    }

private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        // The name has a space and a non-ASCII letter on purpose; two_runs_append_manual_records
        // relies on the "ü" to see how each locale writes it.
        program_folder = temp.filePath("prog ü");
        QVERIFY(QDir().mkpath(program_folder));
        program = program_folder + "/tallimar";
        QVERIFY(QFile::copy(TALLIMAR_EXECUTABLE, program));
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    }

    void two_runs_append_manual_records() {
        const QString log = program_folder + "/debug_log.txt";
        const QString manual = program_folder + "/manual_E.md";

        QProcess* first = start({"LC_ALL=C.UTF-8"});
        QVERIFY(wait_for_lines(log, 1));
        stop(first);

        QFile manual_file(manual);
        // Opening for writing creates an empty manual, which is enough for the second run to
        // report it as found.
        QVERIFY(manual_file.open(QIODevice::WriteOnly));
        manual_file.close();
        // An ASCII-only locale shows the folder's "ü" as a backslash escape.
        QProcess* second = start({"LC_ALL=C"});
        // Two lines in total, one from each run: a second run that truncated the log would never
        // get there.
        QVERIFY(wait_for_lines(log, 2));
        stop(second);

        QString escaped = QDir::toNativeSeparators(manual);
        // Only the second record is escaped, giving "prog \xfc" for "prog ü", because the first
        // run had a UTF-8 locale.
        escaped.replace("ü", "\\xfc");
        QCOMPARE(read_file(log),
                 QString("ERROR:root:Manual NOT found at: %1\nINFO:root:Manual found at: %2\n")
                     .arg(QDir::toNativeSeparators(manual), escaped));
    }

    void fatal_signal_is_logged() {
        const QString log = program_folder + "/debug_log.txt";
        // Earlier runs have left records in this log, so the wait is for one more than it holds
        // now.
        const int before = read_file(log).count('\n');
        QProcess* process = start();
        QVERIFY(wait_for_lines(log, before + 1));
        QTest::qWait(300);
        ::kill(pid_t(process->processId()), SIGSEGV);
        QVERIFY(process->waitForFinished(10000));
        // The program must still die of the signal after logging it; an ordinary exit would fail
        // here.
        QCOMPARE(process->exitStatus(), QProcess::CrashExit);
        delete process;
        QVERIFY(read_file(log).endsWith("CRITICAL:root:Fatal signal 11 (SIGSEGV)\n"));
    }

    // An installed copy whose folder takes no log writes to the user's data folder instead; with no
    // log anywhere, start-up fails.
    void log_falls_back_to_user_data_folder() {
        QTemporaryDir other;
        const QString folder = other.filePath("installed");
        QVERIFY(QDir().mkpath(folder + "/debug_log.txt"));  // a folder where the log file should be
        QVERIFY(QFile::copy(program, folder + "/tallimar"));
        const QString saved = program;
        program = folder + "/tallimar";

        const QString data_home = other.filePath("data");
        QProcess* process = start({"XDG_DATA_HOME=" + data_home});
        QVERIFY(wait_for_lines(data_home + "/tallimar/debug_log.txt", 1));
        stop(process);
        QVERIFY(
            read_file(data_home + "/tallimar/debug_log.txt").startsWith("ERROR:root:Manual NOT found at: "));

        // No folder can be created below a plain file, so the data folder fails as well as the
        // blocked one beside the executable. Unlike removed permissions, this also holds for root.
        QFile blocker(other.filePath("plain-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess* failing = start({"XDG_DATA_HOME=" + other.filePath("plain-file/data")});
        QVERIFY(failing->waitForFinished(20000));
        // A normal exit with code 1 tells a reported failure from a crash.
        QCOMPARE(failing->exitStatus(), QProcess::NormalExit);
        QCOMPARE(failing->exitCode(), 1);
        QVERIFY(
            QString::fromLocal8Bit(failing->readAllStandardError()).contains("Cannot open the debug log"));
        delete failing;
        program = saved;
    }

    // --version and --help answer on standard output without a display, before the log is opened.
    void version_and_help_need_no_display() {
        QTemporaryDir other;
        QVERIFY(QFile::copy(program, other.filePath("tallimar")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // start() would set QT_QPA_PLATFORM to offscreen, so this test builds its own environment
        // and runs the process itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        const auto run = [&](const QStringList& arguments) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(other.filePath("tallimar"), arguments);
            process.waitForFinished(20000);
            return std::pair{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput())};
        };
        QCOMPARE(run({"--version"}), std::pair(0, QString("Tallimar E 2.02\n")));
        // Options meant for Qt may come first; -v must still be recognised after them.
        QCOMPARE(run({"-platform", "offscreen", "-v"}), std::pair(0, QString("Tallimar E 2.02\n")));
        const auto [help_status, help] = run({"--help"});
        QCOMPARE(help_status, 0);
        QVERIFY2(help.startsWith("Usage: " + other.filePath("tallimar") + " [options] [FILE.pdf]\n"),
                 qPrintable(help));
        QVERIFY2(help.contains("--version"), qPrintable(help));
        // The copy sits in a fresh folder, so a log here could only come from these runs.
        QVERIFY(!QFile::exists(other.filePath("debug_log.txt")));
    }

    // An installed tree (bin/ beside share/tallimar/): the manual is found in share/tallimar, the
    // log goes to the user's data folder and names it, and a document given on the command line
    // opens. A manual beside the executable comes first.
    void installed_tree_opens_a_document_from_the_command_line() {
        QTemporaryDir other;
        const QString prefix = other.filePath("usr");
        QVERIFY(QDir().mkpath(prefix + "/bin"));
        QVERIFY(QDir().mkpath(prefix + "/share/tallimar"));
        QVERIFY(QFile::copy(program, prefix + "/bin/tallimar"));
        QFile manual(prefix + "/share/tallimar/manual_E.md");
        QVERIFY(manual.open(QIODevice::WriteOnly));
        manual.close();
        // Written to the folder start() uses as working directory, so the bare file name resolves
        // there while the log is expected to hold the full path.
        const QString pdf = test::write_pdf(temp.path(), "Spec one.pdf", 2);
        const QString saved = program;
        program = prefix + "/bin/tallimar";
        const QString data_home = other.filePath("data");
        const QString log = data_home + "/tallimar/debug_log.txt";

        // Relative to the working folder, as a file manager or a shell hands it over.
        QProcess* process = start({"XDG_DATA_HOME=" + data_home}, {"Spec one.pdf"});
        QVERIFY(wait_for_lines(log, 2));
        // Leaves time for an unexpected third record to appear before the exact comparison.
        QTest::qWait(200);
        stop(process);
        QCOMPARE(read_file(log), QString("INFO:root:Manual found at: %1/share/tallimar/manual_E.md\n"
                                         "INFO:root:Document opened: %2\n")
                                     .arg(prefix, pdf));
        QVERIFY(!QFile::exists(prefix + "/bin/debug_log.txt"));

        // Both manuals now exist, so the next record shows which location is looked up first.
        QVERIFY(QFile::copy(prefix + "/share/tallimar/manual_E.md", prefix + "/bin/manual_E.md"));
        process = start({"XDG_DATA_HOME=" + data_home}, {"missing.pdf"});
        const auto failure_logged = [&] {
            return read_file(log).contains("ERROR:root:Opening a document failed: ");
        };
        QTRY_VERIFY_WITH_TIMEOUT(failure_logged(), 20000);
        QTest::qWait(200);
        // The failure is the open command's: its box (not seen here) and its record; the program
        // stays up.
        QCOMPARE(process->state(), QProcess::Running);
        stop(process);
        const QStringList records = read_file(log).split('\n');
        // The log is appended to: indexes 0 and 1 are the first run's records, so index 2 is this
        // run's manual record.
        QCOMPARE(records.value(2), QString("INFO:root:Manual found at: %1/bin/manual_E.md").arg(prefix));
        // The single match is the first run's; the missing file must not add another.
        QVERIFY2(records.filter("Document opened").size() == 1, qPrintable(read_file(log)));
        QVERIFY2(
            records.filter(QString("ERROR:root:Opening a document failed: Could not open \"missing.pdf\""))
                    .size() == 1,
            qPrintable(read_file(log)));
        program = saved;
    }

    void unknown_option_fails() {
        QProcess* process = start({}, {"--zoom"});
        // The program may already have ended while start() was waiting, and waitForFinished()
        // returns false for a process that is no longer running.
        if (process->state() != QProcess::NotRunning) QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(process->readAllStandardError()).contains("Unknown option 'zoom'"));
        delete process;
    }
};

// The test itself needs no display; only the programs it launches use a platform plugin.
QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
