/*
 * Checks read_regular_file, refuse_unsafe_target and the texts of their errors. The reading tests
 * go through read_outcome, which turns a return, a FileRefusal or another Error into one
 * ReadOutcome, so that a row can state any of the three as plain values. In the tables a refusal
 * kind is an int, with -1 for none and, in the reading table, -2 for an error of another sort.
 * Fixtures are made with plain Qt and system calls in a temporary folder, or borrowed from /dev
 * and /proc, so the tests rely on Linux.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "base/error.h"
#include "files/checked_file.h"

using namespace tallimar;

namespace {

void write_plain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // qFatal ends the whole run, since a test without its input would prove nothing. The bytes are
    // flushed when file goes out of scope and closes.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

// What read_regular_file makes of path: the bytes, or the refusal's kind and message, or "error".
struct ReadOutcome {
    QByteArray bytes;
    int refusal = -1;
    QString message;
    bool other_error = false;
};

ReadOutcome read_outcome(const QString& path, qint64 limit = read_size_limit) {
    ReadOutcome outcome;
    try {
        outcome.bytes = read_regular_file(path, limit);
    } catch (const FileRefusal& error) {
        // Handlers are tried in order, so a refusal is recorded here with its kind before the
        // handler for Error gets a chance.
        outcome.refusal = int(error.kind());
        outcome.message = QString::fromUtf8(error.what());
    } catch (const Error& error) {
        outcome.other_error = true;
        outcome.message = QString::fromUtf8(error.what());
    }
    return outcome;
}

}  // namespace

class CheckedFileTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever sits at the name, the read returns at once: with the bytes of a regular file, a
    // refusal of anything that could lead elsewhere, block or never end, or the system's reason.
    void reads_only_regular_files_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("refusal");  // -1: the bytes are read; -2: an error that is no refusal
        QTest::addColumn<QString>("message");
        const int link = int(FileRefusal::Kind::Link);
        const int special = int(FileRefusal::Kind::NotRegular);
        QTest::newRow("regular file") << "file" << -1 << "";
        QTest::newRow("empty file") << "empty" << -1 << "";
        QTest::newRow("link to a regular file")
            << "link" << link << "{path} is a link; Tallimar does not read through links";
        QTest::newRow("link to /dev/zero")
            << "zero link" << link << "{path} is a link; Tallimar does not read through links";
        // The link is refused for being a link, not reported as missing: what it points to plays
        // no part.
        QTest::newRow("dangling link")
            << "dangling" << link << "{path} is a link; Tallimar does not read through links";
        // A plain blocking open of a pipe for reading waits until a writer appears, so a reader
        // that opened it that way would hang here instead of failing.
        QTest::newRow("pipe without a writer")
            << "fifo" << special
            << "{path} is not a regular file; Tallimar reads and writes only regular files";
        // This row and the next are plain errors, not refusals: the reason is the system's own
        // text for the missing file and a fixed phrase for the folder.
        QTest::newRow("missing") << "missing" << -2 << "Cannot read {path}: No such file or directory";
        QTest::newRow("folder") << "folder" << -2 << "Cannot read {path}: it is a folder";
    }
    void reads_only_regular_files() {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString outside = dir.filePath("outside.json");
        write_plain(outside, "{\"secret\": 1}");
        const QString path = dir.filePath("spec_NoRef.json");
        if (kind == "file") write_plain(path, "{\"0\": {}}");
        if (kind == "empty") write_plain(path, "");
        if (kind == "link") QVERIFY(QFile::link(outside, path));
        if (kind == "zero link") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "dangling") QVERIFY(QFile::link(dir.filePath("gone.json"), path));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir("spec_NoRef.json"));

        const ReadOutcome outcome = read_outcome(path);
        if (refusal == -1) {
            QCOMPARE(outcome.refusal, -1);
            QVERIFY2(!outcome.other_error, qPrintable(outcome.message));
            QCOMPARE(outcome.bytes, kind == "file" ? QByteArray("{\"0\": {}}") : QByteArray());
            return;
        }
        // A row's -2 becomes refusal -1 with other_error true, which is how read_outcome reports
        // an Error that is no refusal.
        QCOMPARE(outcome.refusal, refusal == -2 ? -1 : refusal);
        QCOMPARE(outcome.other_error, refusal == -2);
        QCOMPARE(outcome.message, QString(message).replace("{path}", path));
    }

    // A device opened by its own name is no regular file either: it is refused before a byte is read.
    void refuses_a_device() {
        const ReadOutcome outcome = read_outcome("/dev/zero");
        QCOMPARE(outcome.refusal, int(FileRefusal::Kind::NotRegular));
    }

    // The size a file states is checked before the read starts, and the read itself stops one byte
    // past the limit, for files whose stated size is not what they hold.
    void caps_the_size_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("read");
        // The casts make the stored type match the qint64 columns, which Qt Test requires. The
        // limit itself is allowed: 1000 of 1000 bytes are read, 1001 are refused.
        QTest::newRow("exactly the limit") << qint64(1000) << qint64(1000) << true;
        QTest::newRow("one byte over") << qint64(1001) << qint64(1000) << false;
        QTest::newRow("empty, limit 0") << qint64(0) << qint64(0) << true;
        QTest::newRow("sparse file over the default limit")
            << read_size_limit + 1 << read_size_limit << false;
    }
    void caps_the_size() {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath("project_config.json");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));  // sparse: costs no disk space
        }
        const ReadOutcome outcome = read_outcome(path, limit);
        if (read) {
            QCOMPARE(outcome.refusal, -1);
            QCOMPARE(outcome.bytes.size(), size);
            return;
        }
        QCOMPARE(outcome.refusal, int(FileRefusal::Kind::TooLarge));
        // The message quotes the file's stated size, such as 1001 bytes for a limit of 1000. A
        // read cut off at the limit would know just that there is more, as in the next test.
        QVERIFY2(outcome.message.contains(QStringLiteral("%1 bytes").arg(size)), qPrintable(outcome.message));
    }

    // /proc states a size of 0 for files that hold much more: the read stops at the limit.
    void stops_reading_past_the_limit() {
        // This line and the next guard the test's premise: the stated size must be 0 and the
        // content longer than 16 bytes, or the check of the limit would prove nothing.
        QVERIFY(QFileInfo("/proc/self/maps").size() == 0);
        QVERIFY(read_outcome("/proc/self/maps").bytes.size() > 16);
        const ReadOutcome outcome = read_outcome("/proc/self/maps", 16);
        QCOMPARE(outcome.refusal, int(FileRefusal::Kind::TooLarge));
        QCOMPARE(outcome.message, QString("/proc/self/maps is too large to read: more than 16 bytes"));
    }

    // A refusal names its file from the folder the user knows, where it lies inside it.
    void names_the_file_relative_to_its_folder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in the review folder") << "/p/Review and Response/spec_NoRef.json"
                                              << "/p"
                                              << "Review and Response/spec_NoRef.json";
        QTest::newRow("folder with a trailing slash") << "/p/project_config.json"
                                                      << "/p/"
                                                      << "project_config.json";
        QTest::newRow("outside the folder") << "/q/spec.json"
                                            << "/p"
                                            << "/q/spec.json";
        // /project is a prefix of /project2 as text only; the match has to end where a path
        // component ends.
        QTest::newRow("a folder whose name begins the same") << "/project2/a.json"
                                                             << "/project"
                                                             << "/project2/a.json";
        // By its text this path starts with /p/, but once the dot-dot is resolved it is /q/a.json,
        // outside the folder, and so is shown in full.
        QTest::newRow("dot-dot out of the folder") << "/p/../q/a.json"
                                                   << "/p"
                                                   << "/q/a.json";
        QTest::newRow("no folder") << "/p/a.json"
                                   << ""
                                   << "/p/a.json";
        QTest::newRow("the folder itself") << "/p/Review and Response"
                                           << "/p"
                                           << "Review and Response";
    }
    void names_the_file_relative_to_its_folder() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        QCOMPARE(path_shown_in(path, folder), shown);
        // Made directly, without a file. Access::Write selects the wording about writing; the
        // reading tests above expect "does not read" for the same kind.
        const FileRefusal refusal(FileRefusal::Kind::Link, FileRefusal::Access::Write, path);
        QCOMPARE(refusal.message_in(folder), shown + " is a link; Tallimar does not write through links");
        QCOMPARE(error_text_in(refusal, folder), refusal.message_in(folder));
        // An Error that is no refusal offers no separate path to shorten, so its text comes back
        // as it is.
        QCOMPARE(error_text_in(Error("plain failure"), folder), QString("plain failure"));
    }

    void checks_a_write_target_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("refusal");  // -1: none
        QTest::newRow("nothing there") << "missing" << -1;
        QTest::newRow("regular file") << "file" << -1;
        // A folder is no refusal here; write_file_atomically reports it itself, with the reason
        // that it is a folder.
        QTest::newRow("folder (the write itself says so)") << "folder" << -1;
        QTest::newRow("link") << "link" << int(FileRefusal::Kind::Link);
        QTest::newRow("dangling link") << "dangling" << int(FileRefusal::Kind::Link);
        QTest::newRow("pipe") << "fifo" << int(FileRefusal::Kind::NotRegular);
    }
    void checks_a_write_target() {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("Response_to_Specifications_Acme.txt");
        if (kind == "file") write_plain(path, "x");
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
        // This link leads to a folder, which would pass under its own name, so the refusal must
        // come from the link itself.
        if (kind == "link") QVERIFY(QFile::link(dir.path(), path));
        if (kind == "dangling") QVERIFY(QFile::link(dir.filePath("gone"), path));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        int got = -1;
        try {
            // Returns normally when the target is acceptable, so got stays -1; an exception other
            // than FileRefusal escapes and fails the test.
            refuse_unsafe_target(path);
        } catch (const FileRefusal& error) {
            got = int(error.kind());
        }
        QCOMPARE(got, refusal);
    }
};

// The moc output included below has to follow the class, since it defines the members that
// Q_OBJECT declares.
QTEST_MAIN(CheckedFileTest)
#include "checked_file_test.moc"
