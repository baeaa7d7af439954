#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/error.h"
#include "files/atomic_file.h"

using namespace tallimar;

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

}  // namespace

class AtomicFileTest : public QObject {
    Q_OBJECT

private slots:
    void writes_and_replaces_whole_files() {
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.json");
        write_file_atomically(path, "first version, rather long");
        QCOMPARE(read_all(path), QByteArray("first version, rather long"));
        write_file_atomically(path, "second");
        QCOMPARE(read_all(path), QByteArray("second"));
        write_file_atomically(path, QByteArray());
        QCOMPARE(read_all(path), QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"notes.json"});
    }

    void failed_writes_throw_and_leave_nothing_behind_data() {
        QTest::addColumn<QString>("target");  // relative to the temporary folder
        QTest::newRow("target is a folder") << "folder";
        QTest::newRow("below a plain file") << "plain/notes.json";
        QTest::newRow("missing folder") << "missing/notes.json";
    }
    void failed_writes_throw_and_leave_nothing_behind() {
        QFETCH(QString, target);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        write_file_atomically(dir.filePath("plain"), "keep me");
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        try {
            write_file_atomically(dir.filePath(target), "new content");
            QFAIL("the write should have failed");
        } catch (const Error& error) {
            QVERIFY2(QString::fromStdString(error.what()).contains(dir.filePath(target)), error.what());
        }
        QCOMPARE(read_all(dir.filePath("plain")), QByteArray("keep me"));
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(dir.filePath("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "atomic_file_test.moc"
