// The user's own name in the window: shown in the status bar, changed from there and from the Edit
// menu, and the name on the points, the lock and nothing of the project's "Reviewed by".
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "../review/review_test_support.h"
#include "app/main_window.h"
#include "files/json_text.h"
#include "modal_driver.h"
#include "pdf_fixtures.h"
#include "review/reviewer_name.h"
#include "review/reviewer_name_dialog.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

QAction* menu_entry(PDFViewer& window, const QString& menu_title, const QString& entry) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() != menu_title) continue;
        for (QAction* action : menu->menu()->actions())
            if (action->text() == entry) return action;
    }
    return nullptr;
}

// What the name dialog showed, and what was typed into it.
struct SeenNameDialog {
    bool opened = false;
    QString title, label, name;
    bool ok_enabled_after_typing = false;
    bool blank_note_shown = false;
    bool still_open_after_ok = false;
};

// Answers the next name dialog: types typed into its field and clicks OK, as a user does; when the
// dialog is still open after that (OK refused), Cancel.
void answer_name_dialog(ModalDriver& driver, SeenNameDialog& seen, const QString& typed) {
    driver.when_modal([&seen, typed](QWidget* modal) {
        seen.opened = true;
        seen.title = modal->windowTitle();
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (label->objectName().isEmpty()) seen.label = label->text();
        auto* field = modal->findChild<QLineEdit*>("reviewer_name");
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        if (!field || !buttons) {
            modal->close();
            return;
        }
        seen.name = field->text();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // As pasted: the test's key events carry Latin-1 letters only.
        field->insert(typed);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        seen.ok_enabled_after_typing = ok->isEnabled();
        seen.blank_note_shown = modal->findChild<QLabel*>("reviewer_name_blank")->isVisible();
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_Return);
        seen.still_open_after_ok = modal->isVisible();
        if (seen.still_open_after_ok)
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
}

Json read_json(const QString& path) { return read_json_text(read_bytes(path).toStdString()); }

QString text_at(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

class ReviewerNameCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir project_;
    QString pdf_;

    // The project's record, "Reviewed by" naming someone who is not at this keyboard.
    void start_project(PDFViewer& viewer) {
        ProjectInfo info = viewer.project_info();
        info.set_field(key_reviewed_by, "Project Lead");
        viewer.set_project(project_.path(), info);
        QVERIFY(viewer.load_pdf(pdf_));
    }

    // The user of the lock file this window holds beside the comment file.
    QString lock_user(PDFViewer& viewer) {
        const QFileInfo comment(viewer.comment_file_path());
        const QStringList locks =
            QDir(comment.absolutePath())
                .entryList({"." + comment.fileName() + ".*.lock"}, QDir::Files | QDir::Hidden);
        if (locks.size() != 1) return "<" + QString::number(locks.size()) + " locks>";
        return text_at(read_json(QDir(comment.absolutePath()).filePath(locks.first())), "user");
    }

    Json point(PDFViewer& viewer, const char* page, const char* id) {
        return read_json(viewer.comment_file_path()).at(page).at(id);
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        pdf_ = write_pdf(project_.path(), "spec.pdf", 1);
    }
    void init() { QSettings("Tallimar", "Tallimar").remove("reviewer/name"); }
    void cleanup() { QDir(project_.filePath("Review and Response")).removeRecursively(); }

    void the_status_bar_shows_the_accounts_name_at_first() {
        PDFViewer viewer;
        QVERIFY(!account_full_name().isEmpty());
        QCOMPARE(viewer.reviewer_name(), account_full_name());
        QPushButton* shown = viewer.btn_reviewer();
        QVERIFY(shown && viewer.statusBar()->isAncestorOf(shown));
        QCOMPARE(shown->text(), "Reviewer: " + account_full_name());
        QCOMPARE(shown->toolTip(), QString(your_name_tooltip));
    }

    // "Reviewed by" is the project's record, not who placed the point or holds the lock.
    void the_projects_reviewer_is_not_the_author() {
        PDFViewer viewer;
        start_project(viewer);
        place_point(viewer, 0, {100, 100}, "a remark");
        const Json record = point(viewer, "0", "1.1");
        QCOMPARE(text_at(record, "created_by"), account_full_name());
        QCOMPARE(text_at(record, "edited_by"), account_full_name());
        QVERIFY(!read_bytes(viewer.comment_file_path()).contains("Project Lead"));
        QCOMPARE(lock_user(viewer), account_full_name());
        // The record stays the project's.
        QCOMPARE(viewer.project_info().field(key_reviewed_by), QString("Project Lead"));
    }

    void renaming_through_the_edit_menu() {
        PDFViewer viewer;
        start_project(viewer);
        place_point(viewer, 0, {100, 100}, "before");
        QAction* entry = menu_entry(viewer, "&Edit", your_name_entry_text);
        QVERIFY(entry);
        {
            ModalDriver driver;
            SeenNameDialog seen;
            answer_name_dialog(driver, seen, QString::fromUtf8("  Anna Bergström "));
            entry->trigger();
            QVERIFY(seen.opened);
            QCOMPARE(seen.title, QString(your_name_title));
            QCOMPARE(seen.label, QString(your_name_label_text));
            QCOMPARE(seen.name, account_full_name());
            QVERIFY(seen.ok_enabled_after_typing && !seen.blank_note_shown && !seen.still_open_after_ok);
        }
        const QString anna = QString::fromUtf8("Anna Bergström");
        QCOMPARE(viewer.reviewer_name(), anna);
        QCOMPARE(viewer.btn_reviewer()->text(), "Reviewer: " + anna);
        // The lock names the new name at once; the next point is hers, the one before stays as made.
        QCOMPARE(lock_user(viewer), anna);
        place_point(viewer, 0, {300, 300}, "after");
        QCOMPARE(text_at(point(viewer, "0", "1.2"), "created_by"), anna);
        QCOMPARE(text_at(point(viewer, "0", "1.1"), "created_by"), account_full_name());
        // Kept for the next run.
        PDFViewer next;
        QCOMPARE(next.btn_reviewer()->text(), "Reviewer: " + anna);
    }

    void a_blank_name_is_refused_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "    ";
        QTest::newRow("tab") << "\t";
    }
    // From the status bar, as from the menu: OK is refused while the field is blank, and the name
    // stays what it was.
    void a_blank_name_is_refused() {
        QFETCH(QString, typed);
        QVERIFY(set_own_reviewer_name("Anna Berg"));
        PDFViewer viewer;
        start_project(viewer);
        QCOMPARE(lock_user(viewer), QString("Anna Berg"));
        {
            ModalDriver driver;
            SeenNameDialog seen;
            answer_name_dialog(driver, seen, typed);
            QTest::mouseClick(viewer.btn_reviewer(), Qt::LeftButton);
            QVERIFY(seen.opened);
            QCOMPARE(seen.name, QString("Anna Berg"));
            QVERIFY(!seen.ok_enabled_after_typing);
            QVERIFY(seen.blank_note_shown);
            QVERIFY(seen.still_open_after_ok);
        }
        QVERIFY(!viewer.set_reviewer_name(typed));
        QCOMPARE(viewer.reviewer_name(), QString("Anna Berg"));
        QCOMPARE(viewer.btn_reviewer()->text(), QString("Reviewer: Anna Berg"));
        QCOMPARE(own_reviewer_name(), QString("Anna Berg"));
        QCOMPARE(lock_user(viewer), QString("Anna Berg"));
        place_point(viewer, 0, {100, 100}, "a remark");
        QCOMPARE(text_at(point(viewer, "0", "1.1"), "created_by"), QString("Anna Berg"));
    }
};

QTEST_MAIN(ReviewerNameCommandsTest)
#include "reviewer_name_commands_test.moc"
