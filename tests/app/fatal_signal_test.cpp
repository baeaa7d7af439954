// The fatal-signal handler as a crash meets it: a helper process installs the handlers and really
// faults, overflows its stack or aborts, on the main thread and on a QThread. Each must leave the
// log record and end with the very signal that struck it.
#include <csignal>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class FatalSignalTest : public QObject {
    Q_OBJECT

private slots:
    void crash_is_logged_and_ends_with_its_signal_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<QByteArray>("record");

        const QByteArray segv = "CRITICAL:root:Fatal signal 11 (SIGSEGV)\n";
        const QByteArray abort = "CRITICAL:root:Fatal signal 6 (SIGABRT)\n";
        for (const QString where : {"main", "thread"}) {
            const QByteArray tag = where.toUtf8();
            QTest::newRow("fault " + tag) << "segv" << where << SIGSEGV << segv;
            QTest::newRow("stack overflow " + tag) << "overflow" << where << SIGSEGV << segv;
            QTest::newRow("abort " + tag) << "abort" << where << SIGABRT << abort;
        }
    }

    void crash_is_logged_and_ends_with_its_signal() {
        QFETCH(QString, mode);
        QFETCH(QString, where);
        QFETCH(int, signal_number);
        QFETCH(QByteArray, record);

        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString log = temp.filePath("debug_log.txt");
        QProcess helper;
        helper.start(FATAL_SIGNAL_HELPER, {log, mode, where});
        QVERIFY(helper.waitForFinished(60000));
        const QByteArray error_output = helper.readAllStandardError();
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // For a crash, QProcess gives the number of the signal that ended the process.
        QCOMPARE(helper.exitCode(), signal_number);
        QCOMPARE(read_file(log), record);
        QVERIFY2(error_output.contains(record), error_output.constData());
    }

    // Each thread's own signal stack goes away with the thread.
    void threads_leave_no_signal_stacks_behind() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QProcess helper;
        helper.start(FATAL_SIGNAL_HELPER, {temp.filePath("debug_log.txt"), "churn"});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QVERIFY2(helper.exitCode() == 0, helper.readAllStandardOutput().constData());
    }
};

QTEST_GUILESS_MAIN(FatalSignalTest)
#include "fatal_signal_test.moc"
