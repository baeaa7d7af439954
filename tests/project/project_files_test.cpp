// The two project files and the listing of specification files, without widgets.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "files/json_text.h"
#include "project/project_files.h"
#include "project/project_info.h"
#include "project/spec_files.h"

using namespace tallimar;

namespace {

// Lets the expected texts be written with plain line feeds. An escaped "\\n" inside a JSON text is
// a backslash and a letter, so it is left alone.
QByteArray with_platform_line_ends(QByteArray text) {
    return text.replace("\n", QByteArray::fromStdString(std::string(platform_line_end())));
}

// An unreadable file gives the same empty result as an empty one; a comparison with a non-empty
// expected text fails in both cases.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// The file is opened without text mode, so the bytes arrive unchanged on each platform. It is
// closed on return, and callers can read it at once.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Checks the project files by exact bytes and by reading them back, and the folder listing against
// the file system itself. The tests share no state; those that need a folder make a temporary one.
class ProjectFilesTest : public QObject {
    Q_OBJECT

private slots:
    void config_example_is_written_byte_for_byte() {
        ProjectInfo info = ProjectInfo::empty_record();
        info.set_field(key_project_name, QString::fromUtf8("Pumpstation Süd"));
        info.set_field(key_internal_ref, "P-17");
        info.set_field(key_reviewed_by, "QA team");
        info.set_field(key_date, "03-05-24");
        info.set_field(key_specs, "Pumps to IEC standards\nDesign pressure 16 bar");

        QTemporaryDir folder;
        write_project_file(folder.path(), project_config_file_name, info.json());
        const QByteArray expected = with_platform_line_ends(
            "{\n"
            "    \"Projectname\": \"Pumpstation S\\u00fcd\",\n"
            "    \"Internal ref\": \"P-17\",\n"
            "    \"Reviewed by\": \"QA team\",\n"
            "    \"Date\": \"03-05-24\",\n"
            "    \"Specs\": \"Pumps to IEC standards\\nDesign pressure 16 bar\"\n"
            "}");
        const QByteArray written = file_bytes(QDir(folder.path()).filePath("project_config.json"));
        QCOMPARE(written, expected);

        const ProjectInfo back(read_json_file(QDir(folder.path()).filePath("project_config.json")));
        // The keys are compared as a list, so their order must survive the round trip as well.
        QCOMPARE(back.keys(), ProjectInfo::field_keys());
        QCOMPARE(back.field(key_project_name), QString::fromUtf8("Pumpstation Süd"));
        QCOMPARE(back.field(key_specs), QString("Pumps to IEC standards\nDesign pressure 16 bar"));
    }

    void status_example_is_written_byte_for_byte() {
        // The names are added out of alphabetical order and are expected back in the order of
        // adding; a sorting writer would put the motor before the pump.
        Json status = Json::object();
        status["Pump datasheet.pdf"] = true;
        status["Motor spec.docx"] = false;
        status[QString::fromUtf8("Übersicht.pdf").toStdString()] = false;

        QTemporaryDir folder;
        write_project_file(folder.path(), spec_status_file_name, status);
        QCOMPARE(file_bytes(QDir(folder.path()).filePath(".spec_status.json")),
                 with_platform_line_ends("{\n"
                                         "    \"Pump datasheet.pdf\": true,\n"
                                         "    \"Motor spec.docx\": false,\n"
                                         "    \"\\u00dcbersicht.pdf\": false\n"
                                         "}"));
    }

    // Characters outside printable ASCII must never reach a project file unescaped.
    void project_text_is_pure_ascii_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("escaped");
        // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give d83d, and
        // its lower ten bits, 0x200, added to 0xDC00 give de00.
        QTest::newRow("above U+FFFF as a surrogate pair")
            << QString::fromUtf8("a😀b") << QByteArray("a\\ud83d\\ude00b");
        // DEL is ASCII but not printable, and JSON itself would allow it unescaped, so it needs a
        // row of its own.
        QTest::newRow("DEL") << QString(QChar(0x7f)) << QByteArray("\\u007f");
        QTest::newRow("controls") << QString("\t\x01") << QByteArray("\\t\\u0001");
        QTest::newRow("quote and backslash") << QString("\"\\") << QByteArray("\\\"\\\\");
    }
    void project_text_is_pure_ascii() {
        QFETCH(QString, text);
        QFETCH(QByteArray, escaped);
        Json value = Json::object();
        value["k"] = text.toStdString();
        // The text is checked in both directions: the escaped form must match exactly, and reading
        // it must give the original back.
        QCOMPARE(project_file_text(value), with_platform_line_ends("{\n    \"k\": \"" + escaped + "\"\n}"));
        QCOMPARE(QString::fromStdString(read_json_text(project_file_text(value).toStdString())["k"]), text);
    }

    // A record has to be an object in which every value is a text. Absent fields and unknown keys
    // are accepted, but an unknown key with another kind of value spoils the record too.
    void record_faults_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("usable");
        QTest::newRow("five texts and an extra one")
            << QByteArray(R"({"Date": "x", "Client": "ACME"})") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("array") << QByteArray(R"(["Projectname"])") << false;
        QTest::newRow("text") << QByteArray(R"("P-17")") << false;
        QTest::newRow("a number among texts") << QByteArray(R"({"Projectname": "a", "Date": 2024})") << false;
        QTest::newRow("an extra key that is no text") << QByteArray(R"({"Client": null})") << false;
    }
    void record_faults() {
        QFETCH(QByteArray, json);
        QFETCH(bool, usable);
        QCOMPARE(ProjectInfo::record_fault(read_json_text(json.toStdString())).isEmpty(), usable);
    }

    // Any JSON value may stand beside a name. Null, false, zero in each form and empty texts,
    // arrays or objects mean not reviewed; the rest means reviewed, even the text "no" or an array
    // holding false.
    void reviewed_marks_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("reviewed");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("zero float") << QByteArray("0.0") << false;
        QTest::newRow("negative zero") << QByteArray("-0.0") << false;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("negative") << QByteArray("-2") << true;
        QTest::newRow("fraction") << QByteArray("0.5") << true;
        QTest::newRow("empty text") << QByteArray(R"("")") << false;
        QTest::newRow("text") << QByteArray(R"("no")") << true;
        QTest::newRow("empty array") << QByteArray("[]") << false;
        QTest::newRow("array") << QByteArray("[false]") << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("object") << QByteArray(R"({"a": 0})") << true;
    }
    void reviewed_marks() {
        QFETCH(QByteArray, value);
        QFETCH(bool, reviewed);
        // The value is put in unquoted, so each row has to be a complete JSON value, with its own
        // quotes if it is a text.
        const Json status = read_json_text(("{\"spec.pdf\": " + value + "}").toStdString());
        QCOMPARE(marks_reviewed(status, "spec.pdf"), reviewed);
        // Names match exactly: another case or a missing name is not reviewed.
        QVERIFY(!marks_reviewed(status, "Spec.pdf"));
        QVERIFY(!marks_reviewed(status, "other.pdf"));
    }

    void damaged_status_files_give_an_empty_status_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("invalid JSON") << QByteArray(R"({"spec.pdf": true)");
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\"spec.pdf\": true}");
        // The literal is split because a hex escape takes as many digits as follow, and the c
        // would be read as one. The byte e9 followed by c is not valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray(
            "{\"sp\xe9"
            "c.pdf\": true}");
        QTest::newRow("not an object") << QByteArray(R"(["spec.pdf"])");
    }
    void damaged_status_files_give_an_empty_status() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        write_bytes(QDir(folder.path()).filePath(".spec_status.json"), bytes);
        // Damage must end in an empty object, not in an exception, so that the documents simply
        // count as not reviewed.
        QCOMPARE(read_spec_status(folder.path()), Json::object());
    }

    // The endings are compared by case and only at the end of the name; a leading dot does not
    // keep a file out.
    void spec_file_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("pdf") << "spec.pdf" << true;
        QTest::newRow("docx") << "offer.docx" << true;
        QTest::newRow("txt") << "readme.txt" << true;
        QTest::newRow("upper-case PDF") << "SPEC.PDF" << false;
        QTest::newRow("upper-case TXT") << "notes.TXT" << false;
        QTest::newRow("doc") << "offer.doc" << false;
        QTest::newRow("pdf not at the end") << "spec.pdf.bak" << false;
        QTest::newRow("hidden pdf") << ".draft.pdf" << true;
    }
    void spec_file_names() {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QCOMPARE(is_spec_file_name(name), listed);
    }

    // The list keeps the file system's order, takes sub-folders by their names and does not descend.
    void listing_follows_the_file_system() {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const char* name :
             {"b.pdf", "SPEC.PDF", "notes.TXT", "a.txt", "zeta.docx", "c.pdf", "image.png"})
            write_bytes(dir.filePath(name), "x");
        // A folder whose name ends like a document is listed, while the file inside "archive" must
        // stay out.
        QVERIFY(dir.mkpath("old.pdf"));
        QVERIFY(dir.mkpath("archive"));
        write_bytes(dir.filePath("archive/inner.pdf"), "x");

        QStringList expected;
        // The order of a directory iterator is unspecified, so the expected list is read from the
        // same folder instead of being written down.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString())) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            if (name.endsWith(".pdf") || name.endsWith(".docx") || name.endsWith(".txt"))
                expected.append(name);
        }
        QStringList sorted = expected;
        sorted.sort();
        // The expected list came from the folder too, so its sorted copy is checked against fixed
        // names before it serves as the measure.
        QCOMPARE(sorted, QStringList({"a.txt", "b.pdf", "c.pdf", "old.pdf", "zeta.docx"}));
        QCOMPARE(list_spec_files(folder.path()), expected);
        // When both orders agree, a listing that wrongly sorts would pass as well. The test then
        // reports a skip, after the names themselves have been checked.
        if (expected == sorted)
            QSKIP("this file system lists the fixture sorted; the order check cannot fail here");
    }

    void missing_folder_lists_nothing() {
        QTemporaryDir folder;
        // The path lies inside a fresh temporary folder, so it cannot exist by chance. The result
        // is an empty list and no error.
        QCOMPARE(list_spec_files(QDir(folder.path()).filePath("gone")), QStringList());
    }
};

// These tests need no widgets, so this macro makes only the core application object and they run
// without a display.
QTEST_GUILESS_MAIN(ProjectFilesTest)
#include "project_files_test.moc"
