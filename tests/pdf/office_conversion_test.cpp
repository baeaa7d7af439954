// Converting Word and text documents to PDF with LibreOffice: the text's encoding, the cache under
// the file's content, and the failures the user is told of.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "office_fixtures.h"
#include "pdf/document.h"
#include "pdf/office_conversion.h"

using namespace tallimar;
using namespace tallimar::pdf;

namespace {

// Opening with WriteOnly empties an existing file, so a second call replaces the content. A failed
// check returns from this helper alone, and the calling test runs on.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lines of all pages go into one list in page order, so a comparison does not depend on where the
// pages break.
QStringList page_lines(const QString& pdf_path) {
    const auto document = Document::open(pdf_path);
    QStringList lines;
    for (int page = 0; page < document->page_count(); ++page)
        for (const auto& line : document->text_lines(page)) lines << line.text;
    return lines;
}

// Hidden entries are included so that leftovers such as LibreOffice's ".~lock" files are seen too.
// Sorting by name gives the comparisons a fixed order.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// The project folder and the cache lie side by side in one temporary folder, so whatever a
// conversion leaves beside its source can be told from what it caches. The cache outlives the
// single test: a test that expects no cached PDF should use bytes that no other test converts.
class OfficeConversionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Each call names the same cache folder, so separate calls share their PDFs. The program and
    // the time limit keep their defaults unless a test changes them.
    OfficeConversion settings() const {
        OfficeConversion s;
        s.cache_folder = QDir(dir.path()).filePath("cache");
        return s;
    }
    QString project() const { return QDir(dir.path()).filePath("project"); }

private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(project())); }

    // The extension after the last dot decides, in either case: "a.b.rtf" counts as rtf. A bare
    // "docx" has no dot and so no extension, while ".txt" is all extension and counts.
    void kinds_that_open_converted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("converted");
        QTest::newRow("docx") << "Pump spec.docx" << true;
        QTest::newRow("upper case") << "OLD.DOC" << true;
        QTest::newRow("odt") << "a.odt" << true;
        QTest::newRow("rtf") << "a.b.rtf" << true;
        QTest::newRow("txt") << "readme.txt" << true;
        QTest::newRow("pdf") << "spec.pdf" << false;
        QTest::newRow("workbook") << "list.xlsx" << false;
        QTest::newRow("no extension") << "docx" << false;
        QTest::newRow("hidden text file") << ".txt" << true;
    }
    void kinds_that_open_converted() {
        QFETCH(QString, name);
        QFETCH(bool, converted);
        QCOMPARE(is_converted_document(name), converted);
    }

    void text_encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The literal is split because a hex escape takes in every hex digit that follows: "\x9fe"
        // would be read as one number too large for a char. The same goes for the other split
        // literals in these tests.
        QTest::newRow("utf-8") << QByteArray(
                                      "Gr\xc3\xb6\xc3\x9f"
                                      "e\n")
                               << QString::fromUtf8("Größe\n");
        // The mark is dropped and does not become a character of the text.
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbfok") << QString("ok");
        // 0xDF opens a two-byte sequence in UTF-8, but a colon follows, so the bytes are not valid
        // UTF-8 and are read in the legacy encoding.
        QTest::newRow("latin-1 umlauts")
            << QByteArray("Ma\xdf: \xe4\xf6\xfc") << QString::fromUtf8("Maß: äöü");
        // In Latin-1 the bytes 0x80, 0x93 and 0x94 are control characters; they are the euro sign
        // and the quotes in windows-1252, which is therefore the encoding to fall back on.
        QTest::newRow("windows-1252 quotes and euro") << QByteArray(
                                                             "\x93"
                                                             "10 \x80\x94")
                                                      << QString::fromUtf8("“10 €”");
        // Windows-1252 assigns no character to 0x81, so it becomes U+0081 and the text is neither
        // refused nor shortened.
        QTest::newRow("undefined byte stands for itself") << QByteArray(
                                                                 "a\x81"
                                                                 "b")
                                                          << QString("a\u0081b");
        // A carriage return with its line feed becomes one line end, not two, and a carriage
        // return alone becomes one as well.
        QTest::newRow("windows line ends") << QByteArray("a\r\nb\rc\n") << QString("a\nb\nc\n");
        // 0xC3 announces a second byte that does not come, so the whole text is read as
        // windows-1252, where it is "Ã".
        QTest::newRow("cut utf-8 sequence is legacy") << QByteArray("\xc3") << QString::fromUtf8("Ã");
    }
    void text_encodings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decode_text_file(bytes), text);
    }

    // A text file in the legacy encoding shows its umlauts, each line on a line of its own.
    void legacy_text_file_keeps_its_lines() {
        const QString source = QDir(project()).filePath("Anforderungen.txt");
        write_bytes(source,
                    "Anforderungen\r\n1 Gr\xf6\xdf"
                    "e der Pumpe\r\n2 W\xe4rmetauscher\r\n");
        const QString pdf_path = converted_pdf(source, settings());
        const QStringList lines = page_lines(pdf_path);
        // Three separate entries show that the lines were not run together into one paragraph.
        QCOMPARE(lines, (QStringList{"Anforderungen", QString::fromUtf8("1 Größe der Pumpe"),
                                     QString::fromUtf8("2 Wärmetauscher")}));
        // The PDF must not be put among the user's own files.
        QVERIFY(!pdf_path.startsWith(project()));
    }

    // The PDF is kept under the file's content: an unchanged file is not converted again (no
    // LibreOffice is needed for it), a changed one is.
    void cache_follows_the_content() {
        const QString source = QDir(project()).filePath("cached.txt");
        write_bytes(source, "first version\n");
        const QString first = converted_pdf(source, settings());
        QCOMPARE(cached_converted_pdf(source, settings()), first);
        // A missing program makes a real conversion fail, as the "missing office" case shows.
        // Getting the first path back therefore proves that the cache is consulted before the
        // program is needed.
        OfficeConversion without_office = settings();
        without_office.program = QDir(dir.path()).filePath("no-such-soffice");
        QCOMPARE(converted_pdf(source, without_office), first);

        write_bytes(source, "second version\n");
        // Name and folder are unchanged, so it is the new content that makes the lookup miss; a
        // miss is an empty string.
        QCOMPARE(cached_converted_pdf(source, settings()), QString());
        const QString second = converted_pdf(source, settings());
        QVERIFY(second != first);
        QCOMPARE(page_lines(second), QStringList{"second version"});
        // Other tests leave their sources in this folder, so the list is narrowed to names
        // containing "cached".
        QCOMPARE(entries(project()).filter("cached"), QStringList{"cached.txt"});
    }

    void word_file_converts() {
        const QString source = test::write_word_file(project(), "Pump spec.docx", {"1 Scope", "2 Pump"});
        QCOMPARE(page_lines(converted_pdf(source, settings())), (QStringList{"1 Scope", "2 Pump"}));
    }

    // Each failure names the file and what to do, and leaves nothing in the project's folder.
    void failures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("time_limit_ms");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("words");
        // The bytes start like a ZIP archive, the container of a docx, but no archive follows. An
        // empty program column keeps the default one.
        QTest::newRow("damaged docx")
            << "broken.docx" << QByteArray("PK\x03\x04 cut off in transfer") << QString() << 180'000
            << int(ConversionError::Kind::Failed)
            << "LibreOffice could not convert \"broken.docx\". The file may be damaged";
        // The content is no Word file either, yet the missing program is what gets reported.
        QTest::newRow("missing office")
            << "plain.docx" << QByteArray("x") << "no-such-soffice" << 180'000
            << int(ConversionError::Kind::Missing)
            << "\"plain.docx\" opens through LibreOffice, which is not installed. "
               "Install the package libreoffice-writer-nogui";
        // One millisecond is too short for LibreOffice to finish, and the message gives the limit
        // in seconds, 0.001.
        QTest::newRow("past the time limit")
            << "slow.txt" << QByteArray("text\n") << QString() << 1 << int(ConversionError::Kind::TooLong)
            << "The conversion of \"slow.txt\" took longer than 0.001 seconds and was ended.";
    }
    void failures() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, program);
        QFETCH(int, time_limit_ms);
        QFETCH(int, kind);
        QFETCH(QString, words);
        // A folder of its own lets the test compare the complete listing afterwards.
        QTemporaryDir folder;
        const QString source = QDir(folder.path()).filePath(name);
        write_bytes(source, bytes);
        OfficeConversion s = settings();
        // The path points into the new folder, which holds nothing but the source, so the program
        // cannot exist.
        if (!program.isEmpty()) s.program = QDir(folder.path()).filePath(program);
        s.time_limit_ms = time_limit_ms;
        try {
            converted_pdf(source, s);
            QFAIL("the conversion did not fail");
        } catch (const ConversionError& error) {
            QCOMPARE(int(error.kind()), kind);
            // The expected words are the start of the message, which may go on after them. On a
            // mismatch the full message is printed.
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(words), error.what());
        }
        QCOMPARE(entries(folder.path()), QStringList{name});
        // A failure must not be kept as a result, or later openings would be handed a PDF that was
        // not finished.
        QCOMPARE(cached_converted_pdf(source, s), QString());
    }

    // Cancel ends LibreOffice at once.
    void cancel_ends_the_conversion() {
        const QString source = QDir(project()).filePath("cancelled.txt");
        write_bytes(source, "never shown\n");
        try {
            // The callback answers true from the first time it is asked, so the conversion is
            // cancelled as soon as it checks.
            converted_pdf(source, settings(), [] { return true; });
            QFAIL("the conversion was not cancelled");
        } catch (const ConversionError& error) {
            QCOMPARE(error.kind(), ConversionError::Kind::Cancelled);
        }
        QCOMPARE(cached_converted_pdf(source, settings()), QString());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(OfficeConversionTest)
#include "office_conversion_test.moc"
