// The document register's file: its form, its merge under the lock, the fingerprint and names.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "files/exclusive_lock.h"
#include "project/document_register.h"
#include "project_test_support.h"

using namespace tallimar;
using namespace tallimar::test;

// Checks how the register is read, changed and stored, with the tests that touch files each
// working in a temporary project folder of their own. A change goes through
// update_document_register, which hands a DocumentRegister to a callback; the result is then
// checked as raw bytes or through read_document_register. Failures surface in two ways: an update
// throws Error, while a read still returns a register and puts the reason in its fault string. The
// later tests cover fingerprints, register names and the lookup of a newer revision, the last on a
// register that exists only in memory.
class DocumentRegisterTest : public QObject {
    Q_OBJECT

private slots:
    void keeps_what_it_does_not_know_and_writes_its_changes() {
        QTemporaryDir dir;
        // Neither "note" inside the entry nor "other" beside the documents is touched by the
        // setters below, so both must come through the rewrite, including the null value.
        write_file(dir.filePath(".tallimar_documents.json"),
                   R"({"documents": {"A.pdf": {"fingerprint": "v1:aa", "note": [1, true]}}, "other": null})");
        update_document_register(dir.path(), [](DocumentRegister& documents) {
            documents.set_superseded_by("A.pdf", "B.pdf");
            documents.set_fingerprint("B.pdf", "v1:bb");
        });
        // Comparing bytes pins the layout too: four-space indentation, one array element per line
        // and no newline at the end.
        QCOMPARE(
            read_file(dir.filePath(".tallimar_documents.json")),
            QByteArray(
                "{\n    \"documents\": {\n        \"A.pdf\": {\n            \"fingerprint\": \"v1:aa\",\n"
                "            \"note\": [\n                1,\n                true\n            ],\n"
                "            \"superseded_by\": \"B.pdf\"\n        },\n        \"B.pdf\": {\n"
                "            \"fingerprint\": \"v1:bb\"\n        }\n    },\n    \"other\": null\n}"));
        // An empty name takes the link back. B.pdf's fingerprint, stored by the first update, has
        // to survive this second one.
        update_document_register(
            dir.path(), [](DocumentRegister& documents) { documents.set_superseded_by("A.pdf", {}); });
        const DocumentRegister documents = read_document_register(dir.path());
        QVERIFY(documents.superseded_by("A.pdf").isEmpty());
        QCOMPARE(documents.names_with_fingerprint("v1:bb"), QStringList{"B.pdf"});
        QVERIFY(!QFile::exists(document_register_lock_path(dir.path())));
    }

    void two_writers_at_once_lose_no_entry() {
        QTemporaryDir dir;
        constexpr int per_writer = 15;
        const auto writer = [&dir](const QString& prefix) {
            // Every pass is a whole update of its own, so the two threads keep competing for the
            // file. A writer that saved over a state read before the other's change would drop
            // that entry.
            for (int i = 0; i < per_writer; ++i)
                update_document_register(dir.path(), [&](DocumentRegister& documents) {
                    documents.set_fingerprint(QString("%1%2.pdf").arg(prefix).arg(i), "v1:00");
                });
        };
        std::thread first(writer, QString("first "));
        std::thread second(writer, QString("second "));
        first.join();
        second.join();
        // The prefixes keep the names apart, "first 0.pdf" to "second 14.pdf", while the shared
        // fingerprint lets one lookup count them all: 2 * 15 = 30.
        QCOMPARE(read_document_register(dir.path()).names_with_fingerprint("v1:00").size(), 2 * per_writer);
    }

    void waits_for_another_holder_of_the_lock_and_gives_up_in_the_end() {
        QTemporaryDir dir;
        ExclusiveLock held(document_register_lock_path(dir.path()),
                           {std::chrono::milliseconds(100), std::chrono::seconds(60)});
        QVERIFY(held.held());
        // The callback does nothing, so the error can only come from the update itself, not from
        // the edit.
        QVERIFY_THROWS_EXCEPTION(Error, update_document_register(dir.path(), [](DocumentRegister&) {}));
        QVERIFY(!QFile::exists(dir.filePath(".tallimar_documents.json")));
    }

    void an_unreadable_register_is_kept_aside_and_started_afresh() {
        QTemporaryDir dir;
        const QString path = dir.filePath(".tallimar_documents.json");
        write_file(path, "{\"documents\": ");
        QString fault;
        // The text breaks off after the colon and does not parse, yet reading does not throw: it
        // yields no documents and fills fault.
        QVERIFY(read_document_register(dir.path(), &fault).json()["documents"].empty());
        QVERIFY(!fault.isEmpty());
        update_document_register(
            dir.path(), [](DocumentRegister& documents) { documents.set_fingerprint("A.pdf", "v1:aa"); });
        QCOMPARE(read_file(path + ".bak"), QByteArray("{\"documents\": "));
        QCOMPARE(read_document_register(dir.path()).fingerprint("A.pdf"), QString("v1:aa"));
    }

    void is_never_written_through_a_link() {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere.json");
        // The target holds valid JSON, so a refusal below is due to the link and not to the
        // content.
        write_file(elsewhere, "{}");
        QVERIFY(QFile::link(elsewhere, dir.filePath(".tallimar_documents.json")));
        QVERIFY_THROWS_EXCEPTION(Error, update_document_register(dir.path(), [](DocumentRegister& documents) {
                                     documents.set_fingerprint("A.pdf", "v1:aa");
                                 }));
        QCOMPARE(read_file(elsewhere), QByteArray("{}"));
        QString fault;
        read_document_register(dir.path(), &fault);
        QVERIFY(!fault.isEmpty());
    }

    void fingerprint_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("changed_at");
        QTest::addColumn<bool>("differs");
        QTest::newRow("small file, any byte") << qint64(1000) << qint64(500) << true;
        QTest::newRow("large file, its first mebibyte") << qint64(3 << 20) << qint64(10) << true;
        QTest::newRow("large file, its last mebibyte") << qint64(3 << 20) << qint64((3 << 20) - 1) << true;
        // 3 << 20 is 3 MiB and 3 << 19 is 1.5 MiB, inside the second mebibyte. A change there
        // leaves the fingerprint as it was.
        QTest::newRow("large file, its middle") << qint64(3 << 20) << qint64(3 << 19) << false;
    }
    void fingerprint() {
        QFETCH(qint64, size);
        QFETCH(qint64, changed_at);
        QFETCH(bool, differs);
        QTemporaryDir dir;
        QByteArray bytes(size, 'x');
        write_file(dir.filePath("a.pdf"), bytes);
        // a.pdf is already on disk, so b.pdf has the same size and differs from it in this one
        // byte.
        bytes[changed_at] = 'y';
        write_file(dir.filePath("b.pdf"), bytes);
        write_file(dir.filePath("copy.pdf"), read_file(dir.filePath("a.pdf")));
        const QString a = document_fingerprint(dir.filePath("a.pdf"));
        QVERIFY(a.startsWith("v1:"));
        QCOMPARE(document_fingerprint(dir.filePath("copy.pdf")), a);
        QCOMPARE(document_fingerprint(dir.filePath("b.pdf")) != a, differs);
        // Another size is another document, whatever the bytes it shares.
        write_file(dir.filePath("longer.pdf"), read_file(dir.filePath("a.pdf")) + 'x');
        // In the 3 MiB rows the first and last mebibytes of both files are all 'x', so only the
        // size can tell them apart.
        QVERIFY(document_fingerprint(dir.filePath("longer.pdf")) != a);
    }

    void names_documents_relative_to_the_project_folder() {
        QTemporaryDir dir;
        QCOMPARE(register_name_of(dir.path(), dir.filePath("A.pdf")), QString("A.pdf"));
        QCOMPARE(register_name_of(dir.path(), dir.filePath("old/A.pdf")), QString("old/A.pdf"));
        // A file outside the project folder has no register name, and neither has any file when
        // the project folder is empty.
        QVERIFY(register_name_of(dir.path(), dir.filePath("../A.pdf")).isEmpty());
        QVERIFY(register_name_of(QString(), dir.filePath("A.pdf")).isEmpty());
    }

    void a_newer_revision_that_is_gone_supersedes_nothing() {
        QTemporaryDir dir;
        write_file(dir.filePath("B.pdf"), "b");
        DocumentRegister documents;
        documents.set_superseded_by("A.pdf", "B.pdf");
        documents.set_superseded_by("C.pdf", "Gone.pdf");
        // B.pdf exists inside the folder, but this name leads to the parent. A lookup by bare file
        // name would wrongly find it.
        documents.set_superseded_by("D.pdf", "../B.pdf");
        QCOMPARE(superseding_document(documents, dir.path(), "A.pdf"), QString("B.pdf"));
        QVERIFY(superseding_document(documents, dir.path(), "C.pdf").isEmpty());
        QVERIFY(superseding_document(documents, dir.path(), "D.pdf").isEmpty());
    }
};

QTEST_MAIN(DocumentRegisterTest)
#include "document_register_test.moc"
