// "Start Project" and the setup dialog, driven through the real widgets.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>

#include <sys/stat.h>

#include "app/main_window.h"
#include "base/debug_log.h"
#include "dialog_driving.h"
#include "files/json_text.h"
#include "project/project_setup_dialog.h"
#include "project/spec_files.h"
#include "project_test_support.h"
#include "stdout_capture.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Works on its own copy, since the text is taken by value. Only real line breaks change: the two
// characters backslash and n inside a JSON text, as in "standards\\nDesign", are left as they are.
QByteArray with_platform_line_ends(QByteArray text) {
    return text.replace("\n", QByteArray::fromStdString(std::string(platform_line_end())));
}

QString config_path(const QString& folder) { return QDir(folder).filePath("project_config.json"); }
QString status_path(const QString& folder) { return QDir(folder).filePath(".spec_status.json"); }

QStringList entry_texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts.append(list->item(row)->text());
    return texts;
}

// Keeps the list's row order. An entry whose state is anything but Qt::Checked is left out.
QStringList checked_entries(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked) texts.append(list->item(row)->text());
    return texts;
}

// The order is name, reference, reviewer, date, specifications. It has to match the order of
// ProjectInfo::field_keys(), because tests compare this list directly with record_texts().
QStringList field_texts(const ProjectSetupDialog* dialog) {
    return {dialog->project_name->text(), dialog->ref_number->text(), dialog->reviewer->text(),
            dialog->date->text(), dialog->specifications->toPlainText()};
}

// Asks for the standard keys alone, so an extra key in the record, such as "Client", does not show
// up here; tests that care about it look at keys() instead.
QStringList record_texts(const ProjectInfo& info) {
    QStringList texts;
    for (const QString& key : ProjectInfo::field_keys()) texts.append(info.field(key));
    return texts;
}

// Types text key by key, characters outside ASCII included (QTest::keyClicks takes ASCII only).
void type_text(QWidget* field, const QString& text) {
    // The character travels as the event's text with an unknown key code, so no key mapping is
    // needed for a letter such as "ü".
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Escape makes a QDialog reject itself, so this stands for a user who leaves the dialog without
// accepting.
void press_escape(ProjectSetupDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }

}  // namespace

// Qt Test runs initTestCase first and then the other private slots as tests; a slot ending in
// _data fills the table from which its partner reads one row per run. Tests use their own
// temporary folders and, apart from viewer_, their own windows. Checks mostly sit after
// start_project() because a failed QVERIFY inside a callback leaves just that callback, not the
// test.
class ProjectSetupTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Used by record_that_is_no_regular_file(), which empties it at the start and end of a row. A
    // failed check returns early and skips the reset at the end, so the one at the start of the
    // next row destroys the leftover window.
    std::unique_ptr<PDFViewer> viewer_;

    // A window per row that a failed check cannot leave behind open.
    PDFViewer& viewer_for_record() {
        // Created on first use and then reused, so the checks at the end of a row look at the same
        // window that was started.
        if (!viewer_) viewer_ = std::make_unique<PDFViewer>();
        return *viewer_;
    }

private slots:
    void initTestCase() {
        // Sends QStandardPaths lookups to test locations, so it comes before any window is created
        // and the user's own settings folders stay out of the tests.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        // The log lives in home_, which lasts as long as the test object.
        // unreadable_record_is_kept_until_replaced() later reads it back through DebugLog::path().
        QVERIFY2(DebugLog::open(QDir(home_.path()).filePath("debug_log.txt"), &error), qPrintable(error));
    }

    void first_start_cancelled_sets_nothing_and_asks_again() {
        PDFViewer viewer;
        // The empty text is not a null one: start_project() takes "" as "the question comes and is
        // cancelled", whereas QString() means that no question is expected.
        StartOutcome outcome = start_project(viewer, "", [](ProjectSetupDialog* d) { press_escape(d); });
        QVERIFY(outcome.folder_asked);
        QCOMPARE(outcome.folder_title, QString("Select a Project directory to start"));
        QVERIFY(!outcome.dialog_shown);
        QVERIFY(viewer.project_path().isEmpty());
        QCOMPARE(viewer.project_info().json(), ProjectInfo::empty_record().json());

        // The same window is started again. A cancelled first question must leave no folder
        // behind, so the question has to come a second time.
        outcome = start_project(viewer, "", [](ProjectSetupDialog* d) { press_escape(d); });
        QVERIFY(outcome.folder_asked);
        QVERIFY(viewer.project_path().isEmpty());
    }

    // A new project from a folder of specification files, then a restart that finds it as it was left.
    void new_project_is_stored_and_found_again() {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const char* name : {"spec.pdf", "SPEC.PDF", "offer.docx", "notes.TXT", "readme.txt"})
            write_file(dir.filePath(name), "x");
        // A folder whose name ends in ".pdf" is listed like a file, while "SPEC.PDF" and
        // "notes.TXT" are not: the endings are matched in lower case.
        QVERIFY(dir.mkpath("old.pdf"));
        // The names are compared as a set, which leaves their order open. The list itself is kept,
        // because the dialog's rows and the status file must follow exactly this order.
        const QStringList listed = list_spec_files(folder.path());
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
                 QSet<QString>({"spec.pdf", "offer.docx", "readme.txt", "old.pdf"}));

        PDFViewer viewer;
        QStringList shown_fields, shown_entries;
        QString shown_path, title;
        // The fields are read before anything is typed, so they show what a folder without a
        // record starts with: five empty texts.
        StartOutcome outcome = start_project(viewer, folder.path(), [&](ProjectSetupDialog* d) {
            title = d->windowTitle();
            shown_fields = field_texts(d);
            shown_entries = entry_texts(d->spec_list);
            shown_path = d->lbl_path->text();
            type_text(d->project_name, QString::fromUtf8("Pumpstation Süd"));
            QTest::keyClicks(d->ref_number, "P-17");
            QTest::keyClicks(d->reviewer, "QA team");
            QTest::keyClicks(d->date, "03-05-24");
            d->specifications->setPlainText("Pumps to IEC standards\nDesign pressure 16 bar");
            // Only this entry is marked; the other three must still appear in the status file,
            // with false. The exact match must find a row, since first() needs a non-empty list.
            d->spec_list->findItems("readme.txt", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
            save_and_start(d);
        });
        QVERIFY(outcome.dialog_shown);
        QCOMPARE(title, QString("Project Setup & Specifications"));
        QCOMPARE(shown_fields, QStringList({"", "", "", "", ""}));
        QCOMPARE(shown_entries, listed);
        QCOMPARE(shown_path, "Current Directory: " + folder.path());

        QCOMPARE(viewer.project_path(), folder.path());
        QCOMPARE(record_texts(viewer.project_info()),
                 QStringList({QString::fromUtf8("Pumpstation Süd"), "P-17", "QA team", "03-05-24",
                              "Pumps to IEC standards\nDesign pressure 16 bar"}));
        const QByteArray config = with_platform_line_ends(
            "{\n"
            "    \"Projectname\": \"Pumpstation S\\u00fcd\",\n"
            "    \"Internal ref\": \"P-17\",\n"
            "    \"Reviewed by\": \"QA team\",\n"
            "    \"Date\": \"03-05-24\",\n"
            "    \"Specs\": \"Pumps to IEC standards\\nDesign pressure 16 bar\"\n"
            "}");
        QCOMPARE(read_file(config_path(folder.path())), config);
        // Builds the expected status file in listing order. Each name adds a line ending in a
        // comma, and chop(1) takes the last comma off before the closing brace; for "a" and "b"
        // the text goes from {a,b, to {a,b and then gets its brace.
        QByteArray status = "{";
        for (const QString& name : listed)
            status +=
                QString("\n    \"%1\": %2,").arg(name, name == "readme.txt" ? "true" : "false").toUtf8();
        status.chop(1);
        status = with_platform_line_ends(status + "\n}");
        QCOMPARE(read_file(status_path(folder.path())), status);

        // After a restart the record and the marks are as they were left; accepting unchanged
        // writes both files again.
        PDFViewer restarted;
        // A new window knows nothing of the first one, so what the dialog shows here has to come
        // from the two files on disk.
        outcome = start_project(restarted, folder.path(), [&](ProjectSetupDialog* d) {
            shown_fields = field_texts(d);
            shown_entries = checked_entries(d->spec_list);
            // Both files go after the dialog has read them and before it is accepted. If they
            // exist afterwards, they were written anew even though no field was changed.
            QVERIFY(QFile::remove(config_path(folder.path())));
            QVERIFY(QFile::remove(status_path(folder.path())));
            save_and_start(d);
        });
        QVERIFY(outcome.dialog_shown);
        QCOMPARE(shown_fields, record_texts(viewer.project_info()));
        QCOMPARE(shown_entries, QStringList({"readme.txt"}));
        QCOMPARE(read_file(config_path(folder.path())), config);
        QCOMPARE(read_file(status_path(folder.path())), status);
    }

    void extra_key_is_kept_until_acceptance() {
        QTemporaryDir folder;
        write_file(config_path(folder.path()),
                   R"({"Client": "ACME", "Projectname": "Alpha", "Date": "1 May"})");
        PDFViewer viewer;
        QStringList shown;
        // Escape closes the dialog, yet the folder and its record have already been taken over by
        // the window, which the checks on project_info() below rely on.
        QVERIFY(start_project(viewer, folder.path(), [&](ProjectSetupDialog* d) {
                    shown = field_texts(d);
                    press_escape(d);
                }).dialog_shown);
        QCOMPARE(shown, QStringList({"Alpha", "", "", "1 May", ""}));
        // The record keeps the file's own keys in the file's order, with "Client" first, and gains
        // no entries for the missing keys. Asking for a missing one, such as the specifications,
        // gives an empty text.
        QCOMPARE(viewer.project_info().keys(), QStringList({"Client", "Projectname", "Date"}));
        QCOMPARE(viewer.project_info().field("Client"), QString("ACME"));
        QCOMPARE(viewer.project_info().field(key_specs), QString());

        // The window already has its folder, so a null text is passed: no folder question may
        // come.
        const auto second =
            start_project(viewer, QString(), [](ProjectSetupDialog* d) { save_and_start(d); });
        QVERIFY(!second.folder_asked);
        // Acceptance rebuilds the record from the dialog's five fields. "Client" is dropped, and
        // the reference, the reviewer and the specifications now exist with empty texts.
        QCOMPARE(viewer.project_info().keys(), ProjectInfo::field_keys());
        QCOMPARE(read_file(config_path(folder.path())),
                 with_platform_line_ends("{\n    \"Projectname\": \"Alpha\",\n    \"Internal ref\": \"\",\n"
                                         "    \"Reviewed by\": \"\",\n    \"Date\": \"1 May\",\n"
                                         "    \"Specs\": \"\"\n}"));
    }

    void rejecting_after_picking_another_folder_keeps_everything() {
        QTemporaryDir first, second;
        write_file(QDir(first.path()).filePath("a.pdf"), "x");
        write_file(QDir(second.path()).filePath("b.pdf"), "x");
        write_file(config_path(second.path()), R"({"Projectname": "Beta", "Internal ref": "B-2"})");
        PDFViewer viewer;
        QVERIFY(start_project(viewer, first.path(), [](ProjectSetupDialog* d) {
                    QTest::keyClicks(d->project_name, "Alpha");
                    save_and_start(d);
                }).dialog_shown);
        // The state after an accepted start is kept as bytes and as JSON, so that the checks at
        // the end notice any rewrite that changes either file or the record.
        const QByteArray first_config = read_file(config_path(first.path()));
        const QByteArray first_status = read_file(status_path(first.path()));
        const Json record = viewer.project_info().json();

        QStringList picked_fields, picked_entries;
        QString picked_path, picker_title;
        QVERIFY(start_project(viewer, QString(), [&](ProjectSetupDialog* d) {
                    // The mark and the typed date are unsaved edits to the first project. They
                    // must reach neither folder once another one is picked and the dialog is
                    // rejected.
                    d->spec_list->item(0)->setCheckState(Qt::Checked);
                    QTest::keyClicks(d->date, "today");
                    // The answer is set up before the click, because click() does not return until
                    // the folder picker has closed.
                    const auto picked = choose_folder(second.path(), &picker_title);
                    d->btn_folder->click();
                    QVERIFY(picked->answered);
                    // Picking reloads the whole dialog: the typed "today" is gone, since the
                    // second folder's record has no date, and the list shows that folder's single
                    // file.
                    picked_fields = field_texts(d);
                    picked_entries = entry_texts(d->spec_list);
                    picked_path = d->lbl_path->text();
                    press_escape(d);
                }).dialog_shown);
        QCOMPARE(picker_title, QString("Select Project Directory"));
        QCOMPARE(picked_fields, QStringList({"Beta", "B-2", "", "", ""}));
        QCOMPARE(picked_entries, QStringList({"b.pdf"}));
        QCOMPARE(picked_path, "Current Directory: " + second.path());

        // Picking changed only the dialog. The window keeps the first folder and its record, and
        // the second folder keeps its record's original one-line form and gains no status file.
        QCOMPARE(viewer.project_path(), first.path());
        QCOMPARE(viewer.project_info().json(), record);
        QCOMPARE(read_file(config_path(first.path())), first_config);
        QCOMPARE(read_file(status_path(first.path())), first_status);
        QCOMPARE(read_file(config_path(second.path())),
                 QByteArray(R"({"Projectname": "Beta", "Internal ref": "B-2"})"));
        QVERIFY(!QFile::exists(status_path(second.path())));
    }

    // Marks follow the status file's values; a name no longer in the folder is dropped on acceptance.
    void status_marks_are_read_and_rewritten_whole() {
        QTemporaryDir folder;
        for (const char* name : {"a.pdf", "b.docx", "c.txt"})
            write_file(QDir(folder.path()).filePath(name), "x");
        // The values cover more than booleans: true and the text "yes" give a mark, 0 gives none.
        // "gone.pdf" has no file in the folder, so it gets no row.
        write_file(status_path(folder.path()),
                   R"({"gone.pdf": true, "c.txt": "yes", "b.docx": 0, "a.pdf": true})");
        PDFViewer viewer;
        QStringList entries, checked;
        QVERIFY(start_project(viewer, folder.path(), [&](ProjectSetupDialog* d) {
                    entries = entry_texts(d->spec_list);
                    checked = checked_entries(d->spec_list);
                    save_and_start(d);
                }).dialog_shown);
        QCOMPARE(QSet<QString>(checked.begin(), checked.end()), QSet<QString>({"a.pdf", "c.txt"}));
        QByteArray expected = "{";
        // Built from the rows shown, so "gone.pdf" cannot be in it. The loose values come back as
        // plain booleans: "yes" becomes true and 0 becomes false.
        for (const QString& name : entries)
            expected += QString("\n    \"%1\": %2,").arg(name, name == "b.docx" ? "false" : "true").toUtf8();
        expected.chop(1);
        QCOMPARE(read_file(status_path(folder.path())), with_platform_line_ends(expected + "\n}"));
    }

    // The rows fail at different stages: text that ends too early, valid JSON of the wrong kind,
    // and a byte that UTF-8 does not allow. Each names "a.pdf", and two give it the value true, so
    // a partly used file would show up as a mark.
    void damaged_status_file_unchecks_every_entry_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("invalid JSON") << QByteArray(R"({"a.pdf": true,)");
        QTest::newRow("not an object") << QByteArray(R"(["a.pdf"])");
        QTest::newRow("not UTF-8") << QByteArray("{\"a.pdf\": true, \"\xff\": true}");
    }
    void damaged_status_file_unchecks_every_entry() {
        QFETCH(QByteArray, status);
        QTemporaryDir folder;
        write_file(QDir(folder.path()).filePath("a.pdf"), "x");
        write_file(status_path(folder.path()), status);
        PDFViewer viewer;
        QStringList entries, checked;
        // Capturing starts before the window's button is clicked, so it covers the reading of the
        // status file. Unlike a damaged configuration, a damaged status file must print no "Fault"
        // line.
        StdoutCapture printed;
        QVERIFY(start_project(viewer, folder.path(), [&](ProjectSetupDialog* d) {
                    entries = entry_texts(d->spec_list);
                    checked = checked_entries(d->spec_list);
                    press_escape(d);
                }).dialog_shown);
        QVERIFY(!printed.text().contains("Fault"));
        QCOMPARE(entries, QStringList({"a.pdf"}));
        QCOMPARE(checked, QStringList());
        // Opening and leaving the dialog does not repair the file; its bytes stay as they were.
        QCOMPARE(read_file(status_path(folder.path())), status);
    }

    // A damaged configuration in a folder picked inside the dialog: the line is printed, the project
    // name emptied, and fields taken before the fault keep the file's texts.
    void damaged_config_of_a_picked_folder_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("fields");
        // What remains when nothing could be taken from the file: the name is emptied, and the
        // other four fields keep the record that was handed to the dialog.
        const QStringList kept{"", "old ref", "old reviewer", "old date", "old specs"};
        QTest::newRow("invalid JSON") << QByteArray(R"({"Projectname": "Beta")") << kept;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{}") << kept;
        QTest::newRow("not an object") << QByteArray(R"(["Beta"])") << kept;
        // The fields are filled in order until the fault. The reference becomes "B-2", the missing
        // reviewer becomes empty, and the number stops the loading at the date, so the old date
        // and specifications stay although the file has "s". The name is emptied even though
        // "Beta" was readable.
        QTest::newRow("a number as date")
            << QByteArray(R"({"Projectname": "Beta", "Internal ref": "B-2", "Date": 2024, "Specs": "s"})")
            << QStringList({"", "B-2", "", "old date", "old specs"});
    }
    void damaged_config_of_a_picked_folder() {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, fields);
        QTemporaryDir first, second;
        write_file(config_path(second.path()), config);
        PDFViewer viewer;
        // Each field gets its own recognisable old text, so the comparison tells a field that was
        // kept from one that was emptied or loaded.
        ProjectInfo record = ProjectInfo::empty_record();
        record.set_field(key_project_name, "old name");
        record.set_field(key_internal_ref, "old ref");
        record.set_field(key_reviewed_by, "old reviewer");
        record.set_field(key_date, "old date");
        record.set_field(key_specs, "old specs");
        // The dialog is built directly, without start_project(), so that it can start from this
        // prepared record instead of one read from a folder.
        ProjectSetupDialog dialog(&viewer, first.path(), record);
        dialog.show();
        const auto picked = choose_folder(second.path());
        StdoutCapture printed;
        dialog.btn_folder->click();
        // text() also ends the capture, so messages from the checks below go to the real output
        // again.
        const QString output = printed.text();
        QVERIFY(picked->answered);
        // With the multiline option ^ and $ match at line boundaries, so the fault may stand among
        // other output but must fill a line and give a reason after the colon.
        QVERIFY2(output.contains(QRegularExpression("^Fault during loading config: .+$",
                                                    QRegularExpression::MultilineOption)),
                 qPrintable(output));
        QCOMPARE(field_texts(&dialog), fields);
        // The pick itself stands: the dialog moves to the new folder although its configuration
        // could not be loaded.
        QCOMPARE(dialog.project_path, second.path());
    }

    // A failed write of one project file leaves the other one written.
    void failed_writes_are_reported_data() {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("configuration") << "project_config.json";
        QTest::newRow("status") << ".spec_status.json";
    }
    void failed_writes_are_reported() {
        QFETCH(QString, blocked);
        QTemporaryDir folder;
        write_file(QDir(folder.path()).filePath("a.pdf"), "x");
        PDFViewer viewer;
        // The first start only gives the window its folder. The obstacle is created afterwards, so
        // this start does not meet it while reading.
        QVERIFY(start_project(viewer, folder.path(), [](ProjectSetupDialog* d) {
                    press_escape(d);
                }).dialog_shown);
        // A folder in the file's place cannot be replaced by a file.
        QVERIFY(QDir(folder.path()).mkdir(blocked));

        QString box_title, box_text;
        // Set up before the start because the box is modal and would otherwise wait for an answer.
        // In the "status" row no box comes and the watch stays open.
        auto box = when_modal_of<QMessageBox>([&](QMessageBox* b) {
            box_title = b->windowTitle();
            box_text = b->text();
            b->button(QMessageBox::Ok)->click();
        });
        StdoutCapture printed;
        QVERIFY(start_project(viewer, QString(), [](ProjectSetupDialog* d) {
                    QTest::keyClicks(d->project_name, "Gamma");
                    d->spec_list->item(0)->setCheckState(Qt::Checked);
                    save_and_start(d);
                }).dialog_shown);
        const QString output = printed.text();
        // Ends a watch that found nothing. Its callback writes to box_title and box_text, which
        // are gone once this function returns.
        box->cancelled = true;
        // Holds for both rows: the window takes the accepted record even when its file could not
        // be written.
        QCOMPARE(viewer.project_info().field(key_project_name), QString("Gamma"));
        // The two files report differently: a configuration that cannot be saved opens a box, a
        // status file that cannot be saved prints a line. In both cases the other file must hold
        // the new values.
        if (blocked == "project_config.json") {
            QVERIFY(box->answered);
            QCOMPARE(box_title, QString("Save file fault"));
            QVERIFY2(box_text.startsWith("Can not save the configuration:\n") &&
                         box_text.size() > QString("Can not save the configuration:\n").size(),
                     qPrintable(box_text));
            QCOMPARE(read_file(status_path(folder.path())),
                     with_platform_line_ends("{\n    \"a.pdf\": true\n}"));
        } else {
            // No box may come for the status file; the printed line is the whole report.
            QVERIFY(!box->answered);
            QVERIFY2(output.contains(QRegularExpression("^Fault during saving Status: .+$",
                                                        QRegularExpression::MultilineOption)),
                     qPrintable(output));
            QVERIFY(read_file(config_path(folder.path())).contains("\"Gamma\""));
        }
    }

    // A record that cannot be read is named with its place in a box on first use, the dialog shows
    // what could be read and says that the file could not be, and "Save and Start" replaces the
    // file only when the user chooses to, keeping the old bytes beside it.
    void unreadable_record_is_kept_until_replaced_data() {
        // "place" is the start of what must follow the path in the message, and "shown" is what
        // the dialog's fields hold afterwards.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QStringList>("shown");
        const QStringList nothing{"", "", "", "", ""};
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\n    \"Projectname\": \"Alpha\"\n}")
                                         << "line 1, column 1: " << nothing;
        QTest::newRow("trailing comma")
            << QByteArray("{\n    \"Projectname\": \"Alpha\",\n    \"Internal ref\": \"A-1\",\n}")
            << "line 4, column 1: " << nothing;
        // The text has 16 characters: a brace, 13 for the quoted key, a colon and a space. Column
        // 17 is therefore the place just after its end, where the value is missing.
        QTest::newRow("not JSON") << QByteArray(R"({"Projectname": )") << "line 1, column 17: " << nothing;
        QTest::newRow("array") << QByteArray(R"(["Alpha"])") << "line 1, column 1: " << nothing;
        // Four spaces, six characters for the quoted key, a colon and a space put the number at
        // column 13. The JSON itself is well formed, so the remaining fields are shown, including
        // the one after the fault.
        QTest::newRow("number among texts")
            << QByteArray(
                   "{\n    \"Projectname\": \"Alpha\",\n    \"Internal ref\": \"A-1\",\n    \"Date\": 2024,\n"
                   "    \"Specs\": \"s\"\n}")
            << "line 4, column 13: the value of \"Date\" is not a text"
            << QStringList{"Alpha", "A-1", "", "", "s"};
        QTest::newRow("duplicate key")
            << QByteArray("{\n    \"Projectname\": \"Alpha\",\n    \"Projectname\": \"Beta\"\n}")
            << "line 3, column 5: duplicate key \"Projectname\"" << nothing;
    }
    void unreadable_record_is_kept_until_replaced() {
        QFETCH(QByteArray, config);
        QFETCH(QString, place);
        QFETCH(QStringList, shown);
        QTemporaryDir folder;
        const QString path = config_path(folder.path());
        const QString backup = path + ".bak";
        write_file(path, config);
        write_file(QDir(folder.path()).filePath("a.pdf"), "x");
        PDFViewer viewer;
        // The log is shared by the tests in this run, so its length is noted and later only the
        // part added since then is searched.
        const QByteArray log_before = read_file(DebugLog::path());

        // First use: the box, then the dialog; "Save and Start" asks, and "Cancel" keeps the dialog open.
        QString box_title, box_text;
        auto box = when_modal_of<QMessageBox>([&](QMessageBox* b) {
            box_title = b->windowTitle();
            box_text = b->text();
            b->button(QMessageBox::Ok)->click();
        });
        QStringList fields;
        QString note, question_text;
        bool note_shown = false, asked = false, open_after_cancel = false;
        StartOutcome outcome = start_project(viewer, folder.path(), [&](ProjectSetupDialog* d) {
            fields = field_texts(d);
            // Visibility has to be read while the dialog is open, since a label in a closed dialog
            // does not count as visible.
            note_shown = d->lbl_record_fault->isVisible();
            note = d->lbl_record_fault->text();
            QTest::keyClicks(d->reviewer, "typed");
            // This watch is set up inside the dialog, after the first box has been answered, so
            // the two watches do not compete for the same box.
            auto question = when_modal_of<QMessageBox>([&](QMessageBox* q) {
                asked = find_button(q, "Replace it") != nullptr;
                question_text = q->text();
                q->button(QMessageBox::Cancel)->click();
            });
            save_and_start(d);
            // Taken before Escape is pressed; afterwards the dialog is closed and the effect of
            // "Cancel" could no longer be seen.
            open_after_cancel = question->answered && d->isVisible();
            press_escape(d);
        });
        QVERIFY(box->answered);
        QVERIFY(outcome.dialog_shown);
        QCOMPARE(box_title, QString("Load file fault"));
        const QString named = QDir::toNativeSeparators(path) + "\n" + place;
        QVERIFY2(box_text.startsWith("Can not read the configuration:\n" + named), qPrintable(box_text));
        QCOMPARE(fields, shown);
        QVERIFY(note_shown);
        QVERIFY2(note.contains(named), qPrintable(note));
        QVERIFY(asked);
        QVERIFY2(question_text.contains(named), qPrintable(question_text));
        QVERIFY(open_after_cancel);
        // The folder is taken although its record is unreadable. The record equals the fields as
        // first shown, so the typed reviewer was not accepted, and neither a backup nor a status
        // file was written.
        QCOMPARE(viewer.project_path(), folder.path());
        QCOMPARE(record_texts(viewer.project_info()), shown);
        QCOMPARE(read_file(path), config);
        QVERIFY(!QFileInfo::exists(backup));
        QVERIFY(!QFileInfo::exists(status_path(folder.path())));
        QVERIFY(!read_file(DebugLog::path()).mid(log_before.size()).contains("Unhandled crash"));

        // The next "Start Project" says so again; "Replace it" keeps the old bytes, then writes.
        outcome = start_project(viewer, QString(), [&](ProjectSetupDialog* d) {
            note_shown = d->lbl_record_fault->isVisible();
            d->project_name->setText("Gamma");
            auto question =
                when_modal_of<QMessageBox>([&](QMessageBox* q) { find_button(q, "Replace it")->click(); });
            save_and_start(d);
        });
        QVERIFY(!outcome.folder_asked);
        QVERIFY(outcome.dialog_shown);
        QVERIFY(note_shown);
        // The backup must equal the unreadable file byte for byte, so what the user had can still
        // be recovered after the replacement.
        QCOMPARE(read_file(backup), config);
        QCOMPARE(viewer.project_info().field(key_project_name), QString("Gamma"));
        QVERIFY2(read_file(path).contains("\"Projectname\": \"Gamma\""), read_file(path).constData());
        QCOMPARE(read_file(status_path(folder.path())),
                 with_platform_line_ends("{\n    \"a.pdf\": false\n}"));

        // A readable record asks nothing more.
        bool asked_again = false;
        // This watch is expected to find nothing. If a box does come, it is noted and closed, so
        // the test fails instead of hanging.
        auto none = when_modal_of<QMessageBox>([&](QMessageBox* q) {
            asked_again = true;
            q->reject();
        });
        outcome = start_project(viewer, QString(), [&](ProjectSetupDialog* d) {
            note_shown = d->lbl_record_fault->isVisible();
            save_and_start(d);
        });
        none->cancelled = true;
        QVERIFY(!asked_again);
        QVERIFY(!note_shown);
        // Saving over a readable record makes no new backup, so the one with the old bytes is not
        // overwritten.
        QCOMPARE(read_file(backup), config);
    }

    // A record that cannot be read in a folder picked inside the dialog is named there too, and
    // is not replaced without asking.
    void unreadable_record_of_a_picked_folder_is_kept() {
        QTemporaryDir first, second;
        const QByteArray config = "{\n    \"Projectname\": \"Beta\",\n}";
        write_file(config_path(second.path()), config);
        PDFViewer viewer;
        ProjectSetupDialog dialog(&viewer, first.path(), ProjectInfo::empty_record());
        dialog.show();
        // The first folder is empty. A missing record is no fault, so the note stays hidden until
        // the second folder is picked.
        QVERIFY(!dialog.lbl_record_fault->isVisible());
        const auto picked = choose_folder(second.path());
        StdoutCapture printed;
        dialog.btn_folder->click();
        QVERIFY(picked->answered);
        QVERIFY(dialog.lbl_record_fault->isVisible());
        QVERIFY2(dialog.lbl_record_fault->text().contains("line 3, column 1: "),
                 qPrintable(dialog.lbl_record_fault->text()));
        auto question =
            when_modal_of<QMessageBox>([](QMessageBox* q) { q->button(QMessageBox::Cancel)->click(); });
        save_and_start(&dialog);
        QVERIFY(question->answered);
        QVERIFY(dialog.isVisible());
        // After "Cancel" the permission to replace must not be left set, or a later save could go
        // ahead without asking.
        QVERIFY(!dialog.replaces_unreadable_record);
        QCOMPARE(read_file(config_path(second.path())), config);
    }
    // A record that is a link (even to a valid record elsewhere), a pipe, a device or far too large
    // is neither read nor written through: both boxes say why, nothing waits, and the file behind a
    // link keeps its bytes.
    void record_that_is_no_regular_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("read_refusal");  // after "Can not read the configuration:\n"
        QTest::addColumn<QString>(
            "write_refusal");  // after "Can not save the configuration:\n"; empty: saved
        const QString read_link = "project_config.json is a link; Tallimar does not read through links";
        const QString write_link = "project_config.json is a link; Tallimar does not write through links";
        const QString special =
            "project_config.json is not a regular file; Tallimar reads and writes only regular files";
        QTest::newRow("link to a record elsewhere") << "link" << read_link << write_link;
        QTest::newRow("link to /dev/zero") << "zero" << read_link << write_link;
        QTest::newRow("pipe") << "fifo" << special << special;
        // The limit is 64 * 1024 * 1024 = 67108864 bytes, and the file is one byte longer. It is
        // still a regular file, so it can be replaced and the write refusal is empty.
        QTest::newRow("over 64 MB") << "large"
                                    << "project_config.json is too large to read: 67108865 bytes, over the "
                                       "limit of 64 MB"
                                    << "";
    }
    void record_that_is_no_regular_file() {
        QFETCH(QString, kind);
        QFETCH(QString, read_refusal);
        QFETCH(QString, write_refusal);
        viewer_.reset();
        QTemporaryDir folder, elsewhere;
        const QString outside = QDir(elsewhere.path()).filePath("settings.json");
        const QByteArray outside_bytes = R"({"Projectname": "Acme", "Internal ref": "X-1"})";
        write_file(outside, outside_bytes);
        const QString record = config_path(folder.path());
        // QFile::link() takes the target first and the name of the link second. The target is a
        // valid record, so following the link would show "Acme" in the dialog.
        if (kind == "link") QVERIFY(QFile::link(outside, record));
        // Reading /dev/zero never reaches an end, so a reader that followed this link would not
        // finish.
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", record));
        // Opening a pipe for reading normally waits for a writer, and none exists here; the file
        // type has to be checked before the pipe is opened.
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0644), 0);
        if (kind == "large") {
            QFile file(record);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the length without writing the content from here.
            QVERIFY(file.resize(64 * 1024 * 1024 + 1));
        }

        // The record is named when the folder is taken, and again when Save and Start would replace
        // it; the user chooses to replace it, which a link or special file still refuses.
        QString read_text, question_text, write_text;
        // Filled by the callbacks below, so they stay null until the box before them has been
        // answered. That is why the checks test the pointer before they look at its answer.
        std::shared_ptr<ModalAnswer> question_box, write_box;
        // Three message boxes come one after another, and a watch recognises only the type. Each
        // one is therefore set up after the previous box has been clicked, so that the texts end
        // up in the right variables.
        auto read_box = when_modal_of<QMessageBox>([&](QMessageBox* b) {
            read_text = b->windowTitle() + ": " + b->text();
            b->button(QMessageBox::Ok)->click();
            question_box = when_modal_of<QMessageBox>([&](QMessageBox* q) {
                question_text = q->text();
                find_button(q, "Replace it")->click();
                write_box = when_modal_of<QMessageBox>([&](QMessageBox* b) {
                    write_text = b->windowTitle() + ": " + b->text();
                    b->button(QMessageBox::Ok)->click();
                });
            });
        });
        QStringList shown;
        QVERIFY(start_project(viewer_for_record(), folder.path(), [&](ProjectSetupDialog* d) {
                    shown = field_texts(d);
                    QTest::keyClicks(d->project_name, "Gamma");
                    save_and_start(d);
                }).dialog_shown);
        QVERIFY(read_box->answered);
        QCOMPARE(read_text, "Load file fault: Can not read the configuration:\n" + read_refusal);
        QCOMPARE(shown, QStringList({"", "", "", "", ""}));
        QVERIFY(question_box && question_box->answered);
        QCOMPARE(question_text, "The project record cannot be read:\n" + read_refusal);
        QVERIFY(write_box);
        // In the "large" row the save succeeds and no third box comes, so its watch has to be
        // ended here.
        write_box->cancelled = true;
        if (write_refusal.isEmpty()) {
            QVERIFY(!write_box->answered);
            QVERIFY(read_file(record).contains("\"Gamma\""));
            // The backup has the full original size, which shows that the oversized file was kept
            // whole although it was too large to read.
            QCOMPARE(QFileInfo(record + ".bak").size(), 64 * 1024 * 1024 + 1);
        } else {
            QVERIFY(write_box->answered);
            QCOMPARE(write_text, "Save file fault: Can not save the configuration:\n" + write_refusal);
            // No regular file may have taken the record's place. isFile() follows links and is
            // true for the link to settings.json, so that row needs the second condition.
            QVERIFY(!QFileInfo(record).isFile() || QFileInfo(record).isSymLink());
        }
        QCOMPARE(read_file(outside), outside_bytes);
        // As with other failed writes, the window holds the accepted name even when the file was
        // refused.
        QCOMPARE(viewer_for_record().project_info().field(key_project_name), QString("Gamma"));
        viewer_.reset();
        // The watch for a box that did not come ends at its next look.
        QTest::qWait(50);
    }
};

// Creates the QApplication that widgets need and then runs the class. The moc output is included
// after it because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(ProjectSetupTest)
#include "project_setup_test.moc"
