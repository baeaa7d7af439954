/*
 * Turns comment stores into file text and back and compares the result byte for byte, without a
 * window. Text goes through parse_comment_file into JSON that a CommentStore wraps, and
 * comment_file_text makes the way back; read_comment_file, load_comment_file and
 * write_comment_file do the same with files on disk. Malformed input must end in a
 * CommentFileError whose kind and wording are checked. The last test follows the stamp that ties a
 * store to the file it read or wrote, on which refusal_to_replace bases its answer.
 */
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "files/json_text.h"
#include "review/comment_file.h"

using namespace tallimar;

// Needed to use the kind as a column of test data and to fetch it again; it has to stand outside
// any namespace and before that use.
Q_DECLARE_METATYPE(CommentFileError::Kind)

namespace {

// Expected file text written with "\n"; the file itself uses the platform's line end.
QByteArray with_platform_line_ends(QByteArray text) {
    // Pointer and length are passed together, so the line end does not have to be null-terminated.
    return text.replace("\n", QByteArray(platform_line_end().data(), qsizetype(platform_line_end().size())));
}

QByteArray file_bytes(const CommentStore& store) {
    return QByteArray::fromStdString(comment_file_text(store));
}

// Opening with WriteOnly empties an existing file, so the bytes replace its whole content. The
// file closes when the function returns, and a read after it sees everything.
void write_raw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Each test builds its own stores and temporary directory and shares nothing with the others, so
// their order does not matter.
class CommentFileTest : public QObject {
    Q_OBJECT

private slots:
    // Fixes the layout: four spaces per level, keys in the order internal, response, norm_x,
    // norm_y, and "{}" on one line for a page without points.
    void store_is_written_in_the_exact_file_form() {
        CommentStore store = CommentStore::with_empty_pages(3);
        store.page_object(0)["1.1"] =
            CommentStore::new_record("Druckstufe mit Lieferant prüfen",
                                     "pump-spec.pdf - Page 1 - Point 1.1 :\n\nThe pump is rated for PN16.",
                                     0.35798319327731093, 0.46080760095011875);
        store.page_object(0)["1.2"] =
            CommentStore::new_record("", "pump-spec.pdf - Page 1 - Point 1.2 :\n\nAccepted.", 0.5, 0.125);
        // 2.0 / 3.0 appears in the file as 0.6666666666666666, a text that reads back as the very
        // same double. Rounding to fewer digits would move points a little with each save.
        store.page_object(2)["3.1"] = CommentStore::new_record(
            "Coating \"C4\" not in our range", "pump-spec.pdf - Page 3 - Point 3.1 :\n\nWe offer C3 instead.",
            2.0 / 3.0, 0.8);
        // The "\\n" inside the texts is a backslash and an n in the file, not a line feed, so
        // exchanging the line ends leaves it alone.
        const QByteArray expected = with_platform_line_ends(
            "{\n"
            "    \"0\": {\n"
            "        \"1.1\": {\n"
            "            \"internal\": \"Druckstufe mit Lieferant prüfen\",\n"
            "            \"response\": \"pump-spec.pdf - Page 1 - Point 1.1 :\\n\\nThe pump is rated for "
            "PN16.\",\n"
            "            \"norm_x\": 0.35798319327731093,\n"
            "            \"norm_y\": 0.46080760095011875\n"
            "        },\n"
            "        \"1.2\": {\n"
            "            \"internal\": \"\",\n"
            "            \"response\": \"pump-spec.pdf - Page 1 - Point 1.2 :\\n\\nAccepted.\",\n"
            "            \"norm_x\": 0.5,\n"
            "            \"norm_y\": 0.125\n"
            "        }\n"
            "    },\n"
            "    \"1\": {},\n"
            "    \"2\": {\n"
            "        \"3.1\": {\n"
            "            \"internal\": \"Coating \\\"C4\\\" not in our range\",\n"
            "            \"response\": \"pump-spec.pdf - Page 3 - Point 3.1 :\\n\\nWe offer C3 instead.\",\n"
            "            \"norm_x\": 0.6666666666666666,\n"
            "            \"norm_y\": 0.8\n"
            "        }\n"
            "    }\n"
            "}");
        QCOMPARE(file_bytes(store), expected);
        // Reading the text and writing it again must change nothing.
        QCOMPARE(file_bytes(CommentStore(parse_comment_file(expected, 3))), expected);
    }

    void texts_keep_non_ascii_and_escape_the_rest() {
        CommentStore store;
        store.page_object(0)["1.1"] = CommentStore::new_record("a\"b\\c\nd\x01 ü\t", "", 0, 1);
        QCOMPARE(file_bytes(store),
                 with_platform_line_ends("{\n"
                                         "    \"0\": {\n"
                                         "        \"1.1\": {\n"
                                         "            \"internal\": \"a\\\"b\\\\c\\nd\\u0001 ü\\t\",\n"
                                         "            \"response\": \"\",\n"
                                         "            \"norm_x\": 0.0,\n"
                                         "            \"norm_y\": 1.0\n"
                                         "        }\n"
                                         "    }\n"
                                         "}"));
    }

    void whatever_was_read_is_written_back_as_read() {
        // Pages out of order, a key beyond the last page, records in another key order, whole
        // numbers, unknown keys and values of every kind.
        const QByteArray text = with_platform_line_ends(
            "{\n"
            "    \"2\": {},\n"
            "    \"0\": {\n"
            "        \"1.7\": {\n"
            "            \"norm_y\": 1,\n"
            "            \"response\": \"r\",\n"
            "            \"extra\": [\n"
            "                true,\n"
            "                null,\n"
            "                -3,\n"
            "                {}\n"
            "            ],\n"
            "            \"norm_x\": 0.25,\n"
            "            \"internal\": 5\n"
            "        }\n"
            "    },\n"
            "    \"9\": \"not a page\",\n"
            "    \"note\": false\n"
            "}");
        CommentStore store(parse_comment_file(text, 3));
        // The whole number 1 must stay "1" and not turn into "1.0", and pages and keys keep their
        // order. This is what lets a file with entries unknown to the program pass through it
        // without loss.
        QCOMPARE(file_bytes(store), text);
        // "internal" holds the number 5: the accessor gives an empty text for it, though the line
        // before shows that the 5 itself is kept. The whole number in norm_y reads as 1.0.
        QCOMPARE(CommentStore::internal(*store.page(0)->find("1.7")), QString());
        QCOMPARE(CommentStore::norm_y(*store.page(0)->find("1.7")), 1.0);
    }

    // Each refusal says, in words a user can act on, where the file goes wrong; the parser's own
    // text is only the detail (for the log).
    void malformed_files_are_refused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<CommentFileError::Kind>("kind");
        QTest::addColumn<QString>("message");
        using K = CommentFileError::Kind;
        // The third line ends after 34 characters, in the middle of a text; column 35 is the place
        // just past the last one.
        QTest::newRow("cut off")
            << QByteArray("{\n    \"0\": {\n        \"1.1\": {\"internal\": \"trunc") << K::NotJson
            << "line 3, column 35: unexpected end of the file (it may have been cut off)";
        QTest::newRow("empty file")
            << QByteArray() << K::NotJson
            << "line 1, column 1: unexpected end of the file (it may have been cut off)";
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << K::NotJson
                                         << "line 1, column 1: the file begins with a byte-order mark";
        QTest::newRow("Latin-1 after a UTF-8 character")
            << QByteArray("{\"0\": {\"1.1\": {\"internal\": \"Fl\xc3\xa4nsch\",\n \"response\": \"\xfc\"}}}")
            << K::NotJson << "line 2, column 15: the text is not UTF-8 here";
        QTest::newRow("stray character")
            << QByteArray("{\"0\": {}\n,\n x}") << K::NotJson << "line 3, column 2: unexpected character 'x'";
        QTest::newRow("line break in a text")
            << QByteArray("{\"0\": {\"1.1\": {\"internal\": \"a\nb\"}}}") << K::NotJson
            << "line 1, column 30: a line break or other control character inside a text";
        // The position is that of the second occurrence, where the reader can first know of the
        // repetition. It counts as NotJson, like a syntax error.
        QTest::newRow("duplicate point id") << QByteArray("{\"2\": {\"3.1\": {},\n \"3.1\": {}}}")
                                            << K::NotJson << "line 2, column 2: duplicate key \"3.1\"";
        QTest::newRow("duplicate page key") << QByteArray("{\"0\": {},\n\"1\": {},\n\"0\": {\"1.1\": {}}}")
                                            << K::NotJson << "line 3, column 1: duplicate key \"0\"";
        QTest::newRow("trailing comma")
            << QByteArray("{\"0\": {},\n}") << K::NotJson
            << "line 2, column 1: a comma before the closing '}' (nothing may follow the last comma)";
        // From here on the text is valid JSON with the wrong structure. These messages name the
        // page key or the point instead of a line and column.
        QTest::newRow("top level array")
            << QByteArray("[]") << K::WrongShape << "the top level is not an object";
        QTest::newRow("page object a text") << QByteArray("{\"1\": \"x\"}") << K::WrongShape
                                            << "the entry of page key \"1\" is not an object";
        QTest::newRow("page object an array")
            << QByteArray("{\"2\": []}") << K::WrongShape << "the entry of page key \"2\" is not an object";
        QTest::newRow("record not an object") << QByteArray("{\"0\": {\"1.1\": 3}}") << K::WrongShape
                                              << "point \"1.1\" under page key \"0\" is not an object";
        QTest::newRow("norm_x a text") << QByteArray("{\"0\": {\"1.1\": {\"norm_x\": \"0.5\"}}}")
                                       << K::WrongShape << "\"norm_x\" of point \"1.1\" is not a number";
        // A null is refused, whereas a record that lacks the coordinate altogether is accepted, as
        // the test with a file on disk shows.
        QTest::newRow("norm_y null") << QByteArray("{\"0\": {\"1.1\": {\"norm_y\": null}}}") << K::WrongShape
                                     << "\"norm_y\" of point \"1.1\" is not a number";
    }
    void malformed_files_are_refused() {
        QFETCH(QByteArray, text);
        QFETCH(CommentFileError::Kind, kind);
        QFETCH(QString, message);
        // QFAIL leaves the whole test function, so a row that is wrongly accepted does not go on
        // to the part with the file.
        try {
            parse_comment_file(text, 3);
            QFAIL("accepted a malformed file");
        } catch (const CommentFileError& error) {
            QCOMPARE(error.kind(), kind);
            QCOMPARE(QString::fromUtf8(error.what()), message);
            QVERIFY2(!QString::fromUtf8(error.what()).contains("json.exception"), error.what());
        }
        // Read from disk, the message names the file first.
        QTemporaryDir dir;
        const QString path = dir.filePath("SPEC_TR-1.json");
        write_raw(path, text);
        try {
            read_comment_file(path, 3);
            QFAIL("accepted a malformed file");
        } catch (const CommentFileError& error) {
            // The wording after the path is the same as for the text in memory, so one expected
            // message serves both ways of reading.
            QCOMPARE(QString::fromUtf8(error.what()), path + "\n" + message);
        }
    }

    void only_pages_of_the_document_are_examined() {
        // With three pages the valid keys are "0" to "2". "3" lies beyond them, "x" is no number
        // and "01" is not how page 1 is spelled, so their odd values pass and all four entries are
        // kept.
        const QByteArray text = "{\"3\": \"beyond\", \"x\": [1], \"01\": 2, \"0\": {}}";
        QCOMPARE(parse_comment_file(text, 3).size(), std::size_t(4));
        // Without a document every page key counts.
        QVERIFY_THROWS_EXCEPTION(CommentFileError, parse_comment_file(text, std::nullopt));
    }

    void files_on_disk_are_read_with_their_stamp() {
        QTemporaryDir dir;
        // A missing file and a folder both throw, so a caller cannot mistake either for a file
        // without comments.
        QVERIFY_THROWS_EXCEPTION(CommentFileError, load_comment_file(dir.filePath("missing.json")));
        QVERIFY_THROWS_EXCEPTION(CommentFileError, load_comment_file(dir.path()));

        const QString path = dir.filePath("spec_NoRef.json");
        write_raw(path, "{\"0\": {\"1.1\": {\"response\": \"r\"}}}");
        CommentStore store = load_comment_file(path, 1);
        QCOMPARE(CommentStore::response(*store.page(0)->find("1.1")), QString("r"));
        QVERIFY(!store.has_unsaved_changes());
        QVERIFY(!refusal_to_replace(store, path));
    }

    void only_files_the_store_read_or_wrote_may_be_replaced() {
        QTemporaryDir dir;
        const QString path = dir.filePath("spec_NoRef.json");
        CommentStore store = CommentStore::with_empty_pages(2);
        // An empty result means that the file may be replaced; otherwise the Refusal carries the
        // kind and the message.
        QVERIFY(!refusal_to_replace(store, path));        // nothing there yet
        QVERIFY(!refusal_to_replace(store, dir.path()));  // a folder fails in the write

        write_raw(path, "{\"0\": {}}");
        // The store has neither read nor written this file, so replacing it would lose content
        // that nobody here has seen.
        std::optional<Refusal> refusal = refusal_to_replace(store, path);
        QVERIFY(refusal && refusal->kind == Refusal::Kind::NotLoaded);
        QVERIFY2(refusal->message.contains("spec_NoRef.json") && refusal->message.contains("not loaded"),
                 qPrintable(refusal->message));

        store.mark_unsaved();
        // The write goes through although the check has just refused: write_comment_file does not
        // ask refusal_to_replace, so the caller must do that first. After the write the store has
        // the file's stamp and no unsaved changes. mark_unsaved before it makes that second effect
        // visible.
        write_comment_file(store, path);
        QVERIFY(!store.has_unsaved_changes());
        QVERIFY(!refusal_to_replace(store, path));

        // A backup tool that only touches the file: the stamp follows, the next save goes on.
        QFile file(path);
        // The time can be set on an open file only, and ReadWrite, unlike WriteOnly, leaves the
        // content as it is.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(!refusal_to_replace(store, path));

        // Someone else's edit of the same size, with the old modification time put back: only the
        // content tells.
        const QDateTime modified = QFileInfo(path).lastModified();
        QByteArray bytes = file_bytes(store);
        // The store has two pages, so its text contains the key "1". Exchanging one digit keeps
        // the size the same.
        bytes.replace("\"1\"", "\"7\"");
        write_raw(path, bytes);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Writing the bytes has set a new time, so the old one is put back afterwards. The
        // comparison below makes sure this worked; otherwise the time alone could give the edit
        // away.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        refusal = refusal_to_replace(store, path);
        QVERIFY(refusal && refusal->kind == Refusal::Kind::ChangedOnDisk);
        QVERIFY2(refusal->message.contains("changed outside"), qPrintable(refusal->message));

        // A plain append changes the size.
        write_comment_file(store, path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(" ");
        file.close();
        // One added space leaves the JSON valid and its meaning unchanged, yet the file is no
        // longer the one that was written and is refused.
        QVERIFY(refusal_to_replace(store, path));
    }
};

// No widgets are involved, so a core application without a display is enough.
QTEST_GUILESS_MAIN(CommentFileTest)
#include "comment_file_test.moc"
