// Placing, editing and deleting points through the real page canvas and comment dialog.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "files/json_text.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "review/point_key.h"
#include "review_test_support.h"
#include "stored_points.h"
#include "view/geometry.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Expected file contents are written with "\n" and turned here into the line ends the program
// writes on this platform. Only real line breaks change: the two characters backslash and n, which
// stand for a break inside a JSON string, stay as they are. The text comes in by value, so the
// caller's bytes are untouched.
QByteArray with_platform_line_ends(QByteArray text) {
    return text.replace("\n", QByteArray::fromStdString(std::string(platform_line_end())));
}

}  // namespace

// Each test, and each row of a data table, runs between its own init() and cleanup(), so point
// numbers start afresh. The temporary folder lives as long as the class, which is why cleanup()
// has to remove the comment folder itself.
class PointClickTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Held by pointer so that cleanup() can destroy the window before it removes the folder the
    // window saves to, and init() can build a new one.
    std::unique_ptr<PDFViewer> viewer_;
    QString comment_file_;

    PDFViewer& viewer() { return *viewer_; }

    // Gives a reference into the live store, not a copy. The page must have an object there
    // already, since the pointer is followed without a check. Copy the record before changing it,
    // as the key order test does.
    const Json& page(int index) { return *viewer().review().session().store().page(index); }

    // Keeps the order of the canvas's own list, so comparisons with these ids also check the order
    // of the dots.
    std::vector<QString> dot_ids(int page_index) {
        std::vector<QString> ids;
        for (const Dot& dot : viewer().page_column().canvas_at(page_index)->comments_on_page)
            ids.push_back(dot.id);
        return ids;
    }

    // Presses pos on the page and answers the dialog that opens; returns what it showed.
    SeenDialog click(int page_index, QPoint pos, DialogAnswer answer, const QString& internal = QString(),
                     const QString& response = QString()) {
        // The driver has to be armed before the press, because the dialog opens and is answered
        // while press() runs. By the time press() returns, seen is filled in.
        ModalDriver driver;
        SeenDialog seen;
        answer_comment_dialog(driver, seen, answer, internal, response);
        press(viewer(), page_index, pos);
        return seen;
    }

private slots:
    // Runs before every test. The comment folder is made here because some tests write their own
    // comment file before the program has saved anything.
    void init() {
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        const QString pdf = write_pdf(dir_.path(), "spec.pdf", 3);
        viewer().load_pdf(pdf);
        QVERIFY(QDir().mkpath(dir_.filePath("Review and Response")));
        comment_file_ = QDir(dir_.filePath("Review and Response")).filePath("spec_NoRef.json");
    }
    // The viewer goes first, so that nothing still works on the folder when it is removed. Without
    // the removal the next test would load this one's points, as the PDF has the same name each
    // time.
    void cleanup() {
        viewer_.reset();
        QDir(dir_.filePath("Review and Response")).removeRecursively();
    }

    // Follows one new point through the dialog, the file and the canvas. The page is 612 x 792, so
    // a click at (306, 198) is stored as 306 / 612 = 0.5 and 198 / 792 = 0.25. Page index 2 is
    // shown as page 3, hence the number 3.1.
    void first_point_on_third_page_is_numbered_and_saved_at_once() {
        CoutCapture out;
        const SeenDialog seen = click(2, {306, 198}, DialogAnswer::Save);
        QVERIFY(seen.opened);
        QCOMPARE(seen.title, QString("New point: 3.1"));
        QCOMPARE(seen.header, QString("<b>spec.pdf - Pagina 3 - Punt 3.1</b>"));
        QCOMPARE(seen.internal, QString());
        QCOMPARE(seen.response, QString("spec.pdf - Page 3 - Point 3.1 :\n\n"));
        // The cursor stands after the header line and its blank line, so typing goes on below the
        // header.
        QCOMPARE(seen.response_cursor, int(seen.response.size()));
        QCOMPARE(seen.size, QSize(600, 500));

        // The record names its maker, the window's reviewer, and when it was made.
        const QByteArray who = viewer().reviewer_name().toUtf8();
        QVERIFY(!who.isEmpty());
        // Times and the key differ from run to run, so they are masked before the comparison. The
        // patterns check the form as well: a time not written to the second with a Z, or a key
        // that is not a version 4 UUID in lower case, stays unmasked and fails the comparison.
        const QByteArray written =
            QString::fromUtf8(read_bytes(comment_file_))
                .replace(QRegularExpression("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"), "TIME")
                .replace(
                    QRegularExpression("\"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\""),
                    "\"KEY\"")
                .toUtf8();
        // Compares the whole file, so indent, key order, the empty objects of the other pages and
        // the missing line break at the end all count. The point is stored though nothing was
        // typed, because the header line alone makes its response not blank.
        QCOMPARE(written, with_platform_line_ends(
                              "{\n"
                              "    \"0\": {},\n"
                              "    \"1\": {},\n"
                              "    \"2\": {\n"
                              "        \"3.1\": {\n"
                              "            \"internal\": \"\",\n"
                              "            \"response\": \"spec.pdf - Page 3 - Point 3.1 :\\n\\n\",\n"
                              "            \"norm_x\": 0.5,\n"
                              "            \"norm_y\": 0.25,\n"
                              "            \"key\": \"KEY\",\n"
                              "            \"created_by\": \"" +
                              who +
                              "\",\n"
                              "            \"created_at\": \"TIME\",\n"
                              "            \"edited_by\": \"" +
                              who +
                              "\",\n"
                              "            \"edited_at\": \"TIME\"\n"
                              "        }\n"
                              "    }\n"
                              "}"));
        // The canvas must show the new dot without a reload, at the very pixel that was pressed.
        const std::vector<Dot>& dots = viewer().page_column().canvas_at(2)->comments_on_page;
        QCOMPARE(dots.size(), std::size_t(1));
        QCOMPARE(dots[0].pos, QPoint(306, 198));
        QCOMPARE(dots[0].number, QString("3.1"));
        QCOMPARE(dots[0].id, QString("3.1"));
        QVERIFY2(out.text().contains("Auto-save successful: " + comment_file_), qPrintable(out.text()));
    }

    // Blanks at both ends, line breaks, quotes and umlauts must survive: the texts are not trimmed
    // on save. The check on the file also shows that only the breaks and quotes are escaped, while
    // the umlaut is written as itself.
    void typed_texts_are_stored_exactly() {
        click(0, {100, 100}, DialogAnswer::Save, "  Druck prüfen\n\"C4\"  ", "Antwort ü\n");
        const Json& record = page(0).at("1.1");
        QCOMPARE(CommentStore::internal(record), QString("  Druck prüfen\n\"C4\"  "));
        QCOMPARE(CommentStore::response(record), QString("Antwort ü\n"));
        QVERIFY(read_bytes(comment_file_).contains("\"internal\": \"  Druck prüfen\\n\\\"C4\\\"  \","));
    }

    void reach_is_below_twenty_pixels_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QString>("title");
        // The distance is the steps across plus the steps down. From the dot at (100, 100), (110,
        // 109) is 10 + 9 = 19 and opens it, while (110, 110) is 10 + 10 = 20 and places a new
        // point, though the straight line is only about 14.
        QTest::newRow("distance 19") << QPoint(110, 109) << "Bewerken: 1.1";
        QTest::newRow("distance 20") << QPoint(110, 110) << "New point: 1.2";
        QTest::newRow("straight left, 19") << QPoint(81, 100) << "Bewerken: 1.1";
        QTest::newRow("straight up, 20") << QPoint(100, 80) << "New point: 1.2";
        QTest::newRow("on the dot") << QPoint(100, 100) << "Bewerken: 1.1";
    }
    void reach_is_below_twenty_pixels() {
        QFETCH(QPoint, pos);
        QFETCH(QString, title);
        // Places the dot that every row measures from. The second click is left with Esc, as its
        // title already tells whether the dot was hit.
        click(0, {100, 100}, DialogAnswer::Save, "a", "b");
        QCOMPARE(click(0, pos, DialogAnswer::Escape).title, title);
    }

    void first_dot_in_reach_wins_over_the_nearest() {
        click(0, {100, 100}, DialogAnswer::Save, "first", "");
        // 25 pixels from the first dot is out of reach, so this click places 1.2 instead of
        // opening 1.1.
        click(0, {125, 100}, DialogAnswer::Save, "second", "");
        const SeenDialog seen = click(0, {112, 100}, DialogAnswer::Escape);
        QCOMPARE(seen.title, QString("Bewerken: 1.1"));
        QCOMPARE(seen.internal, QString("first"));
    }

    void cancelled_or_empty_new_point_stores_nothing_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QString>("response");
        QTest::newRow("escape") << int(DialogAnswer::Escape) << "typed"
                                << "typed";
        QTest::newRow("window closed") << int(DialogAnswer::Close) << "typed"
                                       << "typed";
        // Here Save is pressed, but with the header line cleared as well, so nothing is left worth
        // storing.
        QTest::newRow("both cleared") << int(DialogAnswer::Save) << ""
                                      << "";
        // Tabs, line breaks and the no-break space U+00A0 all count as blank.
        QTest::newRow("both blank") << int(DialogAnswer::Save) << " \t"
                                    << "\n\u00a0\n";
    }
    void cancelled_or_empty_new_point_stores_nothing() {
        QFETCH(int, answer);
        QFETCH(QString, internal);
        QFETCH(QString, response);
        CoutCapture out;
        const SeenDialog seen = click(1, {50, 60}, DialogAnswer(answer), internal, response);
        QVERIFY(seen.opened);
        // Typed texts are thrown away only after the dialog asked.
        QCOMPARE(seen.asked_to_discard, DialogAnswer(answer) != DialogAnswer::Save);
        // The page keeps its empty object, in the store and in the file; only the point is
        // missing.
        QCOMPARE(page(1).size(), std::size_t(0));
        QVERIFY(dot_ids(1).empty());
        // The file is written all the same.
        QVERIFY(out.text().contains("Auto-save successful: " + comment_file_));
        QVERIFY(read_bytes(comment_file_).contains("\"1\": {}"));
    }

    // Esc after typing asks; "Keep editing" leaves the dialog open with the texts, Tab moves to
    // the response, and Ctrl+Tab types a tab there.
    void escape_after_typing_asks_and_can_keep_editing() {
        // A check that fails inside the handler leaves only the handler, not the test. What
        // happened is therefore carried out in asked and in driver.answered() and checked again
        // after the press.
        ModalDriver driver;
        bool asked = false;
        driver.when_modal([&asked](QWidget* dialog) {
            // A check that fails leaves the dialog: it ends unsaved after a while.
            QTimer::singleShot(4000, dialog,
                               [dialog] { qobject_cast<QDialog*>(dialog)->done(QDialog::Rejected); });
            // The order of the fields matters below: the first holds the internal text, the second
            // the response.
            auto fields = dialog->findChildren<QTextEdit*>();
            QCOMPARE(fields.size(), 2);
            dialog->activateWindow();
            // Focus is only given in an active window, so without this wait the Tab check could
            // fail for no fault of the dialog.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            fields[0]->setFocus();
            QTest::keyClicks(fields[0], "long remark");
            // A plain Tab must move on and leave no tab character behind in the first field.
            QTest::keyClick(fields[0], Qt::Key_Tab);
            QVERIFY(fields[1]->hasFocus());
            QVERIFY(!fields[0]->toPlainText().contains('\t'));
            QTest::keyClick(fields[1], Qt::Key_Tab, Qt::ControlModifier);
            QVERIFY(fields[1]->toPlainText().endsWith('\t'));
            {
                // A second driver answers the question that Esc brings up over the dialog. It must
                // be armed before the key is sent, as the question is open and answered within
                // that call.
                ModalDriver keep;
                keep.press(QMessageBox::Cancel);
                QTest::keyClick(fields[1], Qt::Key_Escape);
                asked = keep.answered();
            }
            QVERIFY(dialog->isVisible());
            QCOMPARE(fields[0]->toPlainText(), QString("long remark"));
            // The question took the activation away, so the dialog needs it back before the next
            // key.
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // Ctrl+Return saves and closes the dialog; the store is checked for the text after the
            // press.
            QTest::keyClick(fields[1], Qt::Key_Return, Qt::ControlModifier);
        });
        press(viewer(), 1, {50, 60});
        QVERIFY(driver.answered());
        QVERIFY(asked);
        QCOMPARE(CommentStore::internal(page(1).at("2.1")), QString("long remark"));
    }

    // The points from the keyboard: Insert places one at the centre of the view through the
    // dialog; Alt+arrows move the point selected in the panel by a small step, one step of the
    // history each; Delete removes it after asking.
    void the_keyboard_places_moves_and_deletes_points() {
        // The keys are sent to the window itself, and its shortcuts need it to be active.
        viewer().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&viewer()));
        {
            ModalDriver driver;
            SeenDialog seen;
            answer_comment_dialog(driver, seen, DialogAnswer::Save, "typed at the centre");
            QTest::keyClick(&viewer(), Qt::Key_Insert);
            QVERIFY(seen.opened);
            QVERIFY2(seen.title.startsWith("New point: "), qPrintable(seen.title));
        }
        // A copy of the store. The page under the centre of the view depends on the layout, so the
        // point is looked for by its text instead of by a fixed number.
        const Json store = viewer().review().session().store().json();
        int page_index = -1;
        QString id;
        for (const auto& [key, points] : store.items())
            for (const auto& [point, record] : points.items())
                if (CommentStore::internal(record) == "typed at the centre")
                    page_index = std::stoi(key), id = QString::fromStdString(point);
        // Still -1 if no record has the text; the look-ups below need a real page.
        QVERIFY(page_index >= 0);
        const double x = CommentStore::norm_x(store.at(std::to_string(page_index)).at(id.toStdString()));

        // Selects the point in the panel, which is what Alt+arrows and Delete act on.
        viewer().show_point(page_index, id);
        // The window is active again once the dialog is gone, as on a desktop.
        viewer().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&viewer()));
        const int steps = viewer().review().session().history_size();
        QTest::keyClick(&viewer(), Qt::Key_Right, Qt::AltModifier);
        QTest::keyClick(&viewer(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(viewer().review().session().history_size(), steps + 2);
        // Read from the file, not the store, so this also shows that the moves were saved. The two
        // presses together add 0.01 of the page width; the small tolerance is for floating point
        // sums.
        const double moved = CommentStore::norm_x(
            load_comment_file(comment_file_).json().at(std::to_string(page_index)).at(id.toStdString()));
        QVERIFY2(std::abs(moved - (x + 0.01)) < 1e-9, qPrintable(QString::number(moved - x)));

        // Armed before Delete is pressed, because the question must be answered while that key is
        // handled.
        ModalDriver confirm;
        confirm.press(QMessageBox::Yes);
        QTest::keyClick(&viewer(), Qt::Key_Delete);
        QVERIFY(confirm.answered());
        QVERIFY(!load_comment_file(comment_file_)
                     .json()
                     .at(std::to_string(page_index))
                     .contains(id.toStdString()));
    }

    void escape_on_an_existing_point_keeps_it() {
        click(0, {100, 100}, DialogAnswer::Save, "keep", "me");
        const Json before = viewer().review().session().store().json();
        // 5 pixels beside the dot opens it. The texts are changed in the dialog before Esc, so
        // seen.response is still the stored text.
        const SeenDialog seen = click(0, {105, 100}, DialogAnswer::Escape, "changed", "");
        QCOMPARE(seen.response, QString("me"));
        // Comparing the whole dump catches more than the texts: position, key order and the marks
        // of the last edit must not change either.
        QCOMPARE(viewer().review().session().store().json().dump(), before.dump());
        QCOMPARE(dot_ids(0), std::vector<QString>{"1.1"});
    }

    void blank_texts_delete_a_point_and_keep_the_page_object() {
        click(0, {100, 100}, DialogAnswer::Save, "one", "");
        click(0, {200, 100}, DialogAnswer::Save, "two", "");
        // Save with only blanks in both fields is how a point is deleted here; no separate
        // question is expected.
        click(0, {100, 100}, DialogAnswer::Save, " \t\n", "\n  ");
        QVERIFY(!page(0).contains("1.1"));
        QCOMPARE(dot_ids(0), std::vector<QString>{"1.2"});

        // The count gives 1.2 again, which still exists: the new point takes the next free number.
        const SeenDialog seen = click(0, {300, 100}, DialogAnswer::Save, "three", "");
        QCOMPARE(seen.title, QString("New point: 1.3"));
        QCOMPARE(CommentStore::internal(page(0).at("1.2")), QString("two"));
        QCOMPARE(dot_ids(0), (std::vector<QString>{"1.2", "1.3"}));

        click(0, {200, 100}, DialogAnswer::Save, "", "");
        click(0, {300, 100}, DialogAnswer::Save, "", "");
        QVERIFY(dot_ids(0).empty());
        // With its last point gone, page "0" must still be in the file as an empty object and in
        // its place before "1".
        QVERIFY(read_bytes(comment_file_)
                    .startsWith(with_platform_line_ends("{\n    \"0\": {},\n    \"1\": {},")));
    }

    void editing_moves_the_stored_position_but_not_the_dot() {
        click(0, {100, 100}, DialogAnswer::Save, "old", "old");
        // A null QString leaves the field as the dialog filled it, so the response stays "old". An
        // empty string would clear it.
        const SeenDialog seen = click(0, {115, 100}, DialogAnswer::Save, "new", QString());
        QCOMPARE(seen.title, QString("Bewerken: 1.1"));
        const Json& record = page(0).at("1.1");
        QCOMPARE(CommentStore::internal(record), QString("new"));
        QCOMPARE(CommentStore::response(record), QString("old"));
        QCOMPARE(CommentStore::norm_x(record), 115.0 / 612.0);
        // The record now holds x = 115, but the dot stays at 100 until the dots are rebuilt from
        // the records.
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page[0].pos, QPoint(100, 100));

        // Zooming rebuilds the dots, so the dot now appears where the record says: page position
        // (115, 100) at the new zoom.
        viewer().zoom_in();
        const ViewTransform zoomed{viewer().page_column().zoom_level(), 0};
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page.size(), std::size_t(1));
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page[0].pos,
                 page_to_canvas({115, 100}, {612, 792}, zoomed));
    }

    void editing_keeps_the_record_key_order_and_unknown_keys() {
        // The record has its keys in an unusual order, one key the program does not know, and no
        // "internal". All of that has to come through an edit.
        write_bytes(
            comment_file_,
            "{\"0\": {\"1.1\": {\"norm_y\": 0.25, \"extra\": [1], \"response\": \"\", \"norm_x\": 0.5}}}");
        viewer().load_comments(true);
        // On this page (306, 198) is exactly the stored 0.5 and 0.25, so the click hits the dot
        // and the edit leaves the position values as they were.
        const SeenDialog seen = click(0, {306, 198}, DialogAnswer::Save);
        // An empty stored response gets the header line too, and Save stores it.
        QCOMPARE(seen.response, QString("spec.pdf - Page 1 - Point 1.1 :\n\n"));
        // The keys that name the last editor are appended after the record's own.
        Json record = page(0).at("1.1");
        QCOMPARE(QString::fromStdString(record.at("edited_by").get<std::string>()), viewer().reviewer_name());
        record.erase("edited_by");
        record.erase("edited_at");
        // A point read without a key gets one, derived from what the file held.
        QCOMPARE(
            record.at("key").get<std::string>(),
            derived_point_key("0", "1.1",
                              Json::parse(R"({"norm_y": 0.25, "extra": [1], "response": "", "norm_x": 0.5})"))
                .toStdString());
        record.erase("key");
        // Known keys are changed in place and "extra" stays between them. "internal" was missing
        // in the file, so it comes after the keys that were there.
        QCOMPARE(record.dump(),
                 std::string("{\"norm_y\":0.25,\"extra\":[1],\"response\":\"spec.pdf - Page 1 - Point 1.1 "
                             ":\\n\\n\",\"norm_x\":0.5,\"internal\":\"\"}"));
        std::vector<std::string> keys;
        for (const auto& [key, value] : page(0).at("1.1").items()) keys.push_back(key);
        QCOMPARE(keys.back(), std::string("edited_at"));
    }

    void missing_page_object_is_appended_even_when_cancelled() {
        // Page "1" has no object here, though the PDF has that page.
        write_bytes(comment_file_, "{\"0\": {}, \"2\": {}}");
        viewer().load_comments(true);
        click(1, {10, 10}, DialogAnswer::Escape);
        // The new object goes after "2": pages keep the order of the file and are not sorted.
        QCOMPARE(read_bytes(comment_file_),
                 with_platform_line_ends("{\n    \"0\": {},\n    \"2\": {},\n    \"1\": {}\n}"));
    }

    void click_on_a_page_not_read_yet_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<double>("zoom");
        QTest::newRow("new point") << "click" << 0 << 1.0;
        QTest::newRow("new point, turned a quarter, zoomed in") << "click" << 90 << 1.5;
        QTest::newRow("new point, upside down") << "click" << 180 << 1.0;
        QTest::newRow("new point, turned three quarters, zoomed out") << "click" << 270 << 0.75;
        QTest::newRow("on a dot") << "click on dot" << 0 << 1.0;
        QTest::newRow("on a dot, turned a quarter") << "click on dot" << 90 << 1.0;
        QTest::newRow("dot dragged") << "drag dot" << 0 << 1.0;
        QTest::newRow("dot dragged, turned three quarters") << "drag dot" << 270 << 1.0;
    }

    // Until a page's size is read, its canvas shows the page at the first page's size. A click there
    // is taken where the user saw it: the point stands at the same place of the page as the click
    // on that canvas, a click on a dot there opens that dot's point, and a dot dragged there moves
    // to where it was let go. The canvas then takes the page's real size, with the dot at the same
    // place of the page.
    void click_on_a_page_not_read_yet() {
        QFETCH(QString, action);
        QFETCH(int, rotation);
        QFETCH(double, zoom);
        // The first page differs from the rest in size and in shape, so a mix-up of the two sizes
        // shows in the results. With 40 pages, index 20 is far enough down to be unread after
        // loading, which is checked below.
        std::vector<FixturePage> pages(40, FixturePage(600, 800));
        pages[0] = FixturePage(300, 200);
        viewer().page_column().set_view(zoom, rotation);
        viewer().load_pdf(write_pdf(dir_.path(), "mixed.pdf", pages));
        QVERIFY(!viewer().doc()->page_size_known(20));
        const ViewTransform view{zoom, rotation};
        const PageSize stand_in{300, 200};
        const PageSize real{600, 800};
        ClickableLabel* canvas = viewer().page_column().canvas_at(20);
        const QSize seen = canvas->size();
        QCOMPARE(seen, image_rect(stand_in, view).size);

        // A quarter across and three quarters down, away from the centre, so that a wrong turn or
        // swapped axes cannot give the right result by chance. Unturned, this is the fraction 0.25
        // and 0.75 of the page.
        QPoint pos(seen.width() / 4, seen.height() * 3 / 4);
        if (action != "click") {
            // The point is put straight into the store, without the dialog, because a click would
            // already make the viewer read the page's size.
            change_stored_points(viewer().review().session(), [](Json& points) {
                points["20"]["21.1"] =
                    Json{{"internal", "there"}, {"response", ""}, {"norm_x", 0.6}, {"norm_y", 0.3}};
            });
            viewer().recalculate_points(20, canvas);
        }
        // 5 + 3 = 8 pixels off the dot is within reach but not on it, so the stored position must
        // move to the click.
        if (action == "click on dot") pos = canvas->comments_on_page.at(0).pos + QPoint(5, 3);
        if (action == "drag dot") {
            const QPoint from = canvas->comments_on_page.at(0).pos;
            QTest::mousePress(canvas, Qt::LeftButton, {}, from);
            // Ten small moves, the last one ending at pos, so that the canvas sees a drag and not
            // a single jump. No dialog is expected on this path, hence no driver.
            for (int step = 1; step <= 10; ++step) QTest::mouseMove(canvas, from + (pos - from) * step / 10);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, pos);
        } else {
            const SeenDialog dialog = click(20, pos, DialogAnswer::Save, "here", QString());
            QCOMPARE(dialog.title, QString(action == "click" ? "New point: 21.1" : "Bewerken: 21.1"));
        }

        // The click or drag itself must have caused the size to be read.
        QVERIFY(viewer().doc()->page_size_known(20));
        QCOMPARE(canvas->size(), image_rect(real, view).size);
        const Json& record = page(20).at("21.1");
        // The expected place is worked out with the size the user saw. Dividing by that same size
        // gives a fraction of the page, which holds for the real size too; using the real size
        // here would put the point elsewhere.
        const PagePoint spot = canvas_to_page(pos, stand_in, view);
        QCOMPARE(CommentStore::norm_x(record), spot.x / stand_in.width);
        QCOMPARE(CommentStore::norm_y(record), spot.y / stand_in.height);
        QCOMPARE(canvas->comments_on_page.size(), std::size_t(1));
        // An edited point keeps its dot until the view is rebuilt; a new or dragged one has it at the
        // same fraction of the canvas across and down, within the pixels of rounding.
        if (action == "click on dot") return;
        const QPoint dot = canvas->comments_on_page[0].pos;
        // Both sizes are turned the same way, so the fraction across and down the canvas stays the
        // same. If the canvas grows from 300 to 600 wide, a click at 75 is expected at 150.
        QVERIFY2(std::abs(dot.x() - double(pos.x()) * canvas->width() / seen.width()) <= 3 &&
                     std::abs(dot.y() - double(pos.y()) * canvas->height() / seen.height()) <= 3,
                 qPrintable(QString("at %1, %2 of %3 x %4; dot at %5, %6 of %7 x %8")
                                .arg(pos.x())
                                .arg(pos.y())
                                .arg(seen.width())
                                .arg(seen.height())
                                .arg(dot.x())
                                .arg(dot.y())
                                .arg(canvas->width())
                                .arg(canvas->height())));
    }

    void a_dot_without_record_gets_one_on_save() {
        // Put on the canvas only, so the store knows nothing of 1.4.
        viewer().page_column().canvas_at(0)->comments_on_page.push_back({QPoint(50, 50), "1.4", "1.4"});
        const SeenDialog seen = click(0, {50, 50}, DialogAnswer::Save, "orphan", QString());
        QCOMPARE(seen.title, QString("Bewerken: 1.4"));
        QCOMPARE(seen.internal, QString());
        // The record is made under the dot's own id, not under the next number by count, which
        // would be 1.1 on this empty page.
        QCOMPARE(CommentStore::internal(page(0).at("1.4")), QString("orphan"));
        QCOMPARE(CommentStore::norm_x(page(0).at("1.4")), 50.0 / 612.0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(PointClickTest)
#include "point_click_test.moc"
