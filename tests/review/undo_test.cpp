// Undo and redo of every kind of change to the points, through the real window: each step gives back
// the store and the comment file exactly as they were.
#include <QAction>
#include <QDir>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "review_test_support.h"
#include "view/clickable_label.h"

using namespace tallimar;
using namespace tallimar::test;

class UndoTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<PDFViewer> viewer_;
    QString comment_file_;

    PDFViewer& viewer() { return *viewer_; }

    void click(int page_index, QPoint pos, const QString& internal, const QString& response) {
        place_point(viewer(), page_index, pos, internal, response);
    }

    // A key as the user types it into the window, which is active again once the dialogs are gone.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        viewer().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&viewer()));
        QTest::keyClick(&viewer(), key, modifiers);
    }

    QAction* edit_action(const QString& text) {
        for (QAction* menu : viewer().menuBar()->actions())
            if (menu->text() == "&Edit")
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == text) return action;
        return nullptr;
    }

    // What the user has in hand after each step: the store and the comment file.
    struct Snapshot {
        std::string store;
        QByteArray file;
        bool operator==(const Snapshot&) const = default;
        friend char* toString(const Snapshot& s) {
            return qstrdup((s.store + "\n" + s.file.toStdString()).c_str());
        }
    };
    // A step taken back or done again is a change of now by this reviewer: its time is left out.
    Snapshot now() {
        const QRegularExpression time("\"edited_at\": \"[^\"]*\"");
        return {QString::fromStdString(viewer().review().session().store().json().dump(-1, ' '))
                    .replace(QRegularExpression("\"edited_at\":\"[^\"]*\""), "\"edited_at\":\"\"")
                    .toStdString(),
                QString::fromUtf8(read_bytes(comment_file_)).replace(time, "\"edited_at\": \"\"").toUtf8()};
    }

private slots:
    void init() {
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        QVERIFY(viewer().load_pdf(write_pdf(dir_.path(), "spec.pdf", 2)));
        comment_file_ = dir_.filePath("Review and Response/spec_NoRef.json");
    }
    void cleanup() {
        viewer_.reset();
        QDir(dir_.filePath("Review and Response")).removeRecursively();
    }

    void every_change_is_taken_back_and_done_again_exactly() {
        QVERIFY(!edit_action("Undo")->isEnabled());
        click(0, {100, 100}, "first", "r1");
        std::vector<Snapshot> steps{now()};
        click(1, {200, 200}, "second", "r2");
        steps.push_back(now());
        click(1, {200, 200}, "second, edited", "r2");  // edit through its dot
        steps.push_back(now());
        click(0, {100, 100}, "", " ");  // both texts emptied: deleted
        steps.push_back(now());
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page.size(), std::size_t(0));

        // Back to the first point, step by step, from the menu and by Ctrl+Z; then forward again.
        edit_action("Undo")->trigger();
        QCOMPARE(now(), steps[2]);
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page.size(), std::size_t(1));
        type(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(now(), steps[1]);
        edit_action("Undo")->trigger();
        QCOMPARE(now(), steps[0]);
        QCOMPARE(viewer().page_column().canvas_at(1)->comments_on_page.size(), std::size_t(0));
        QVERIFY(edit_action("Undo")->isEnabled());

        edit_action("Redo")->trigger();
        QCOMPARE(now(), steps[1]);
        type(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(now(), steps[2]);
        type(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(now(), steps[3]);
        QVERIFY(!edit_action("Redo")->isEnabled());
    }

    // A dot dragged beyond a few pixels moves its point, written once when it is let go, with the
    // record's key order kept; undo puts it back. A press and release without a drag opens the dialog.
    void dragging_a_dot_moves_its_point() {
        click(0, {100, 100}, "first", "r1");
        const Snapshot placed = now();
        ClickableLabel* canvas = viewer().page_column().canvas_at(0);
        {
            CoutCapture out;
            QTest::mousePress(canvas, Qt::LeftButton, {}, {100, 100});
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(canvas, {100 + 15 * step, 100 + 10 * step});
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, {250, 200});
            QCOMPARE(out.text().count("Auto-save successful"), 1);
        }
        QCOMPARE(canvas->comments_on_page[0].pos, QPoint(250, 200));
        const QSizeF size = viewer().doc()->page_size(0);
        const Json& record = viewer().review().session().store().page(0)->at("1.1");
        QCOMPARE(CommentStore::norm_x(record), 250 / size.width());
        QCOMPARE(CommentStore::norm_y(record), 200 / size.height());
        QCOMPARE(QString::fromStdString(record.dump()).indexOf("internal"), 2);  // key order kept

        type(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(now().file, placed.file);
        QCOMPARE(canvas->comments_on_page[0].pos, QPoint(100, 100));

        // A press without a drag is a click: the dialog opens and nothing moves.
        ModalDriver driver;
        SeenDialog seen;
        answer_comment_dialog(driver, seen, DialogAnswer::Escape);
        QTest::mousePress(canvas, Qt::LeftButton, {}, {101, 101});
        QTest::mouseMove(canvas, {102, 101});
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, {102, 101});
        QCOMPARE(seen.title, QString("Bewerken: 1.1"));
        QCOMPARE(now().file, placed.file);
    }

    // Ctrl+Enter saves the comment dialog from its text field; Esc leaves it without saving.
    void dialog_keys() {
        for (const bool save : {false, true}) {
            ModalDriver driver;
            driver.when_modal([save](QWidget* dialog) {
                // A key that does nothing would leave the dialog open: it closes unsaved after a while.
                QTimer::singleShot(3000, dialog, [dialog] { dialog->close(); });
                dialog->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                auto* field = dialog->findChildren<QTextEdit*>().value(0);
                field->setFocus();
                field->setPlainText("typed");
                if (save) {
                    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
                } else {
                    // The typed text goes only once the user says so.
                    ModalDriver discard;
                    discard.press(QMessageBox::Discard);
                    QTest::keyClick(field, Qt::Key_Escape);
                    QVERIFY(discard.answered());
                }
            });
            press(viewer(), 0, {300, 300});
            QVERIFY(driver.answered());
            QCOMPARE(viewer().review().session().store().page(0)->contains("1.1"), save);
        }
    }

    // Opening a document or loading a comment file starts a new history.
    void a_new_store_clears_the_history() {
        click(0, {100, 100}, "first", "r1");
        QVERIFY(edit_action("Undo")->isEnabled());
        viewer().load_comments(false);
        QVERIFY(!edit_action("Undo")->isEnabled());
        click(0, {300, 300}, "second", "r2");
        QVERIFY(edit_action("Undo")->isEnabled());
        QVERIFY(viewer().load_pdf(viewer().doc()->path()));
        QVERIFY(!edit_action("Undo")->isEnabled());
    }
};

QTEST_MAIN(UndoTest)
#include "undo_test.moc"
