// The points panel through the real window: what it lists, how it follows every change, its filter,
// and its commands.
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "files/json_text.h"
#include "pdf_fixtures.h"
#include "review/points_panel.h"
#include "review_test_support.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Page keys count from zero and ids from one, so "14" holds 15.1. Page 14 stands before page 0 to
// show that the list sorts by page, and "99" lies beyond the 20 pages of the document. The umlauts
// and the second line of a remark serve the filter cases.
const QByteArray comment_file =
    "{\"14\": {\"15.1\": {\"internal\": \"Druckstufe prüfen\\nzweite Zeile\", \"response\": \"Flänsch "
    "PN16\", "
    "\"norm_x\": 0.5, \"norm_y\": 0.5}},"
    " \"0\": {\"1.1\": {\"internal\": \"first\", \"response\": \"Accepted.\", \"norm_x\": 0.2, \"norm_y\": "
    "0.2},"
    " \"1.2\": {\"internal\": \"\", \"response\": \"Coating C4\", \"norm_x\": 0.6, \"norm_y\": 0.6}},"
    " \"99\": {\"100.1\": {\"response\": \"beyond the last page\"}}}";

}  // namespace

class PointsPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // A pointer, so that cleanup can end the window before it clears the folder, which all cases
    // share.
    std::unique_ptr<PDFViewer> viewer_;
    QString comment_file_;

    PDFViewer& viewer() { return *viewer_; }
    QTreeView* list() { return viewer().points_panel()->point_list; }
    QString text(int row, int column) { return list()->model()->index(row, column).data().toString(); }

    // Every row as the user reads it: "Page n" headings and "id | remark | response" rows.
    QStringList rows() {
        QStringList shown;
        for (int i = 0; i < list()->model()->rowCount(); ++i) {
            shown << (text(i, 1).isEmpty() && text(i, 2).isEmpty() && text(i, 0).startsWith("Page ")
                          ? text(i, 0)
                          : text(i, 0) + " | " + text(i, 1) + " | " + text(i, 2));
        }
        return shown;
    }

    QModelIndex row_of(const QString& id) {
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            if (text(i, 0) == id) return list()->model()->index(i, 0);
        return QModelIndex();
    }

private slots:
    void init() {
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        const QString pdf = write_pdf(dir_.path(), "spec.pdf", 20);
        QVERIFY(QDir().mkpath(dir_.filePath("Review and Response")));
        comment_file_ = dir_.filePath("Review and Response/spec_NoRef.json");
        // Written before load_pdf, which is what brings these points into the list.
        write_bytes(comment_file_, comment_file);
        QVERIFY(viewer().load_pdf(pdf));
    }
    void cleanup() {
        // The window goes first, so nothing holds the review folder when it is removed. The next
        // init then starts without files of this case.
        viewer_.reset();
        QDir(dir_.filePath("Review and Response")).removeRecursively();
    }

    void lists_by_page_and_follows_every_change() {
        QVERIFY(viewer().points_panel()->isVisible());
        // At the start size the buttons' row is not beside the panel, so the panel has room to be read.
        QVERIFY2(viewer().points_panel()->width() >= 250,
                 qPrintable(QString::number(viewer().points_panel()->width())));
        // Pages come in number order despite the order in the file, 100.1 is left out, and only
        // the first line of a remark is shown.
        QCOMPARE(rows(), (QStringList{"Page 1", "1.1 | first | Accepted.", "1.2 |  | Coating C4", "Page 15",
                                      "15.1 | Druckstufe prüfen | Flänsch PN16"}));

        // A new point by a click, an edit through its dot, a deletion by emptying both texts.
        ModalDriver add;
        SeenDialog seen;
        // The answer is set before the press that opens the dialog.
        answer_comment_dialog(add, seen, DialogAnswer::Save, "new remark", "new response");
        press(viewer(), 1, {300, 300});
        QVERIFY(rows().contains("2.1 | new remark | new response"));

        // A copy of the position, used for both presses: changing the texts does not move the dot.
        const QPoint dot = viewer().page_column().canvas_at(0)->comments_on_page[0].pos;
        ModalDriver edit;
        answer_comment_dialog(edit, seen, DialogAnswer::Save, "edited", "Accepted.");
        press(viewer(), 0, dot);
        QVERIFY(rows().contains("1.1 | edited | Accepted."));

        ModalDriver remove;
        // Blanks and line ends count as empty, so saving these two texts deletes the point.
        answer_comment_dialog(remove, seen, DialogAnswer::Save, " ", "\n");
        press(viewer(), 0, dot);
        // The point that stays keeps its id: 1.2 does not move up to 1.1.
        QCOMPARE(rows().mid(0, 2), (QStringList{"Page 1", "1.2 |  | Coating C4"}));
        // Takes back the deletion alone, so the point returns with "edited" and not with "first".
        viewer().undo_change();
        QVERIFY(rows().contains("1.1 | edited | Accepted."));

        // Loading a file replaces the list whole.
        write_bytes(comment_file_, "{\"3\": {\"4.1\": {\"internal\": \"only\"}}}");
        viewer().load_comments(false);
        // A point without a response says so in its row.
        QCOMPARE(rows(), (QStringList{"Page 4", "4.1 | only | no response"}));
    }

    void filter_ignores_case_and_accents_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("word of a response, other case, no accent") << "FLANSCH" << QStringList{"15.1"};
        QTest::newRow("accent typed") << "prüf" << QStringList{"15.1"};
        QTest::newRow("id") << "1.2" << QStringList{"1.2"};
        // This line is not shown in the row, so the filter has to search the whole remark.
        QTest::newRow("second line of a remark") << "zweite" << QStringList{"15.1"};
        QTest::newRow("nothing") << "gasket" << QStringList{};
        QTest::newRow("blank keeps all") << "  " << QStringList{"1.1", "1.2", "15.1"};
    }
    void filter_ignores_case_and_accents() {
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        QLineEdit* field = viewer().points_panel()->filter_field;
        // The clear button comes with the first text, not with the window.
        QVERIFY(!field->isClearButtonEnabled());
        field->setText(typed);
        QVERIFY(field->isClearButtonEnabled());
        QStringList shown;
        // Headings are dropped and the part before the first separator is the id, so "1.2 |  |
        // Coating C4" gives "1.2".
        for (const QString& row : rows())
            if (!row.startsWith("Page ")) shown << row.section(" | ", 0, 0);
        QCOMPARE(shown, ids);
    }

    void selecting_opening_and_deleting_from_the_list() {
        QScrollArea* area = viewer().page_column().scroll_area();
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        list()->setCurrentIndex(row_of("15.1"));
        const QWidget* canvas = viewer().page_column().canvas_at(14);
        const QRect shown(canvas->mapTo(area->viewport(), QPoint(0, 0)), canvas->size());
        QVERIFY(shown.intersects(area->viewport()->rect()));

        // Enter opens the comment dialog as a click on the dot does; the position stays.
        ModalDriver dialog;
        SeenDialog seen;
        answer_comment_dialog(dialog, seen, DialogAnswer::Save, "changed from the list", QString());
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(seen.title, QString("Bewerken: 15.1"));
        const Json written = read_json_text(read_bytes(comment_file_).toStdString());
        QCOMPARE(written.at("14").at("15.1").at("internal").get<std::string>(),
                 std::string("changed from the list"));
        QCOMPARE(written.at("14").at("15.1").at("norm_x").get<double>(), 0.5);

        // Delete asks; No keeps the point, Yes deletes it and rewrites the file.
        ModalDriver keep;
        keep.press(QMessageBox::No);
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(keep.title(), QString("Delete point"));
        QVERIFY(row_of("15.1").isValid());
        ModalDriver yes;
        yes.press(QMessageBox::Yes);
        QTest::keyClick(list(), Qt::Key_Delete);
        QVERIFY(!row_of("15.1").isValid());
        QVERIFY(viewer().page_column().canvas_at(14)->comments_on_page.empty());
        QVERIFY(!read_json_text(read_bytes(comment_file_).toStdString()).at("14").contains("15.1"));
    }

    // A filter that hides or shows rows on every page puts them in place at once: the views hear
    // of one new layout instead of a removal or insertion per page, and the point in hand stays
    // selected and current, every heading spanning its row.
    void filter_across_every_page_keeps_the_point_in_hand() {
        Json store = Json::object();
        for (int page = 0; page < 20; ++page) {
            Json& points = store[std::to_string(page)];
            points[CommentStore::point_id(page, 1).toStdString()] = {{"internal", "keep"}, {"response", ""}};
            points[CommentStore::point_id(page, 2).toStdString()] = {{"internal", "drop"}, {"response", ""}};
        }
        write_bytes(comment_file_,
                    QByteArray::fromStdString(write_json_text(store, JsonEscaping::KeepNonAscii)));
        viewer().load_comments(false);
        const QStringList all = rows();
        QCOMPARE(all.size(), 60);
        QStringList kept;
        for (const QString& row : all)
            if (!row.contains("drop")) kept << row;

        list()->setCurrentIndex(row_of("10.1"));
        QSignalSpy removed(list()->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(list()->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy laid_out(list()->model(), &QAbstractItemModel::layoutChanged);
        QLineEdit* field = viewer().points_panel()->filter_field;
        for (const QString& typed : {QStringLiteral("keep"), QString()}) {
            field->setText(typed);
            QCOMPARE(rows(), typed.isEmpty() ? all : kept);
            QCOMPARE(list()->currentIndex(), row_of("10.1"));
            QVERIFY(list()->selectionModel()->isRowSelected(row_of("10.1").row(), QModelIndex()));
            QCOMPARE(list()->selectionModel()->selectedRows().size(), 1);
            for (int row = 0; row < list()->model()->rowCount(); ++row)
                QCOMPARE(list()->isFirstColumnSpanned(row, QModelIndex()), text(row, 0).startsWith("Page "));
        }
        QCOMPARE(laid_out.size(), 2);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(inserted.size(), 0);
    }

    // A page whose printed label is not its number says both.
    void pages_show_their_printed_labels() {
        // The labels run in roman numerals from the first page and in decimals starting at 2 from
        // the second, giving i, 2 and 3. Only the first differs from its page number.
        const QString pdf = write_text_pdf(dir_.path(), "labelled.pdf", {{{"a"}}, {{"b"}}, {{"c"}}},
                                           "/PageLabels << /Nums [0 << /S /r >> 1 << /S /D /St 2 >>] >>");
        write_bytes(
            dir_.filePath("Review and Response/labelled_NoRef.json"),
            "{\"0\": {\"1.1\": {\"internal\": \"a\", \"response\": \"\", \"norm_x\": 0.2, \"norm_y\": 0.2}},"
            " \"1\": {\"2.1\": {\"internal\": \"b\", \"response\": \"\", \"norm_x\": 0.2, \"norm_y\": 0.2}},"
            " \"2\": {\"3.1\": {\"internal\": \"c\", \"response\": \"\", \"norm_x\": 0.2, \"norm_y\": "
            "0.2}}}");
        QVERIFY(viewer().load_pdf(pdf));
        QCOMPARE(rows(), (QStringList{"Page 1 (printed i)", "1.1 | a | no response", "Page 2",
                                      "2.1 | b | no response", "Page 3", "3.1 | c | no response"}));
    }
};

// The cases press keys and click in widgets, so a full QApplication is needed.
QTEST_MAIN(PointsPanelTest)
#include "points_panel_test.moc"
