// The points panel's list follows each change with the rows it touches only: counted through the
// signals of its model, with the rows, the selection and the order the user sees as before. And the
// history keeps its latest steps only, each still taken back exactly.
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "pdf_fixtures.h"
#include "review/points_panel.h"
#include "review_test_support.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Page keys count from zero while point ids and headings count from one: key "4" holds 5.1 and
// shows as "Page 5". Three pages with four points make seven rows with their headings, and the row
// numbers used in the tests below rest on that order.
const QByteArray comment_file =
    "{\"0\": {\"1.1\": {\"internal\": \"first\", \"response\": \"Accepted.\", \"norm_x\": 0.2, \"norm_y\": "
    "0.2},"
    " \"1.2\": {\"internal\": \"second\", \"response\": \"Coating C4\", \"norm_x\": 0.6, \"norm_y\": 0.6}},"
    " \"4\": {\"5.1\": {\"internal\": \"pump\", \"response\": \"PN16\", \"norm_x\": 0.5, \"norm_y\": 0.5}},"
    " \"9\": {\"10.1\": {\"internal\": \"seal\", \"response\": \"EPDM\", \"norm_x\": 0.5, \"norm_y\": 0.5}}}";

// What the model told its views.
struct Told {
    // The spies count from the moment they are built. A Told is therefore made after the preparing
    // steps and right before the change to be measured; built earlier, it would count those steps
    // too.
    explicit Told(QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          changed(model, &QAbstractItemModel::dataChanged),
          layout(model, &QAbstractItemModel::layoutChanged),
          reset(model, &QAbstractItemModel::modelReset) {}
    // Rows inserted, removed and changed, summed over the signals; whole changes separately.
    int rows(QSignalSpy& spy) const {
        // An insertion or removal signal carries parent, first row and last row, with both ends
        // included, hence the plus one. Rows 3 to 6 removed in one signal give 6 - 3 + 1 = 4, the
        // same sum as four signals of one row each.
        int count = 0;
        for (const QList<QVariant>& signal : spy)
            count += signal.size() == 3 ? signal[2].toInt() - signal[1].toInt() + 1
                                        : signal[1].toModelIndex().row() - signal[0].toModelIndex().row() + 1;
        return count;
    }
    QSignalSpy inserted, removed, changed, layout, reset;
};

}  // namespace

class PointListRowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Replaced before each test row, so the helpers below ask it for its list and session on each
    // call instead of keeping pointers that would dangle.
    std::unique_ptr<PDFViewer> viewer_;

    QTreeView* list() { return viewer_->points_panel()->point_list; }
    ReviewSession& session() { return viewer_->review().session(); }
    // Joins the first two columns of each top-level row. A heading has nothing in the second
    // column and so reads "Page 1 | ", with the blank kept at its end.
    QStringList rows() {
        QStringList shown;
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            shown << list()->model()->index(i, 0).data().toString() + " | " +
                         list()->model()->index(i, 1).data().toString();
        return shown;
    }
    // Sorted, because a selection model gives its rows in no promised order. A row is reported
    // only when all its columns are selected.
    QStringList selected() {
        QStringList ids;
        for (const QModelIndex& row : list()->selectionModel()->selectedRows()) ids << row.data().toString();
        ids.sort();
        return ids;
    }

private slots:
    // Qt Test runs this before each data row. The directory outlives the rows, so the folder left
    // by the row before is removed first, and the comment file is in place before the PDF is
    // opened.
    void init() {
        viewer_ = std::make_unique<PDFViewer>();
        viewer_->show();
        QDir(dir_.filePath("Review and Response")).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.filePath("Review and Response")));
        write_bytes(dir_.filePath("Review and Response/spec_NoRef.json"), comment_file);
        QVERIFY(viewer_->load_pdf(write_pdf(dir_.path(), "spec.pdf", 12)));
    }
    void cleanup() { viewer_.reset(); }

    void each_change_touches_only_its_rows_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"Page 1 | ",  "1.1 | first", "1.2 | second", "Page 5 | ",
                              "5.1 | pump", "Page 10 | ",  "10.1 | seal"};
        QStringList edited = all;
        edited[4] = "5.1 | pump, edited";
        QTest::newRow("an edit") << "edit" << 0 << 0 << 1 << edited;
        QTest::newRow("its undo") << "undo" << 0 << 0 << 1 << all;
        QTest::newRow("its redo") << "redo" << 0 << 0 << 1 << edited;
        QStringList added = all;
        // Page index 2 is "Page 3", which sorts between 1.2 and "Page 5": the heading goes in at 3
        // and its point right behind it at 4.
        added.insert(3, "Page 3 | ");
        added.insert(4, "3.1 | new");
        QTest::newRow("a new point on a page of its own, with its heading") << "add" << 2 << 0 << 0 << added;
        QTest::newRow("the new point taken back") << "undo add" << 0 << 2 << 0 << all;
        QStringList without = all;
        // Index 2 is point 1.2. The heading stays because 1.1 is still on the page, so one row
        // goes and not two.
        without.removeAt(2);
        QTest::newRow("a deletion") << "remove" << 0 << 1 << 0 << without;
        // The filter text is "c". 1.1 has it only in its response "Accepted.", 1.2 in "second";
        // neither 5.1 nor 10.1 has it, so two points and their two headings go.
        QTest::newRow("a filter that hides two pages")
            << "filter" << 0 << 4 << 0 << QStringList{"Page 1 | ", "1.1 | first", "1.2 | second"};
        QTest::newRow("the filter emptied again") << "filter back" << 4 << 0 << 0 << all;
    }
    void each_change_touches_only_its_rows() {
        QFETCH(QString, change);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, changed);
        QFETCH(QStringList, shown);
        // The steps before the one counted.
        if (change == "undo" || change == "redo")
            session().edit_point(4, "5.1", "pump, edited", "PN16", 0.5, 0.5);
        if (change == "redo") session().undo();
        if (change == "undo add") session().add_point(2, "3.1", "new", "", 0.3, 0.3);
        QLineEdit* field = viewer_->points_panel()->filter_field;
        // Set before the spies exist, so that only the rows coming back are counted. The first
        // three rows pass this filter, which keeps 1.1 and 1.2 at rows 1 and 2 for the selection
        // below.
        if (change == "filter back") field->setText("c");
        // Two points selected, 1.1 in hand; the change leaves both as they are.
        list()->setCurrentIndex(list()->model()->index(1, 0));
        // Select adds to the selection without clearing it or moving the current row, so 1.1 stays
        // current while 1.2 joins it.
        list()->selectionModel()->select(list()->model()->index(2, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QStringList selected_before = selected();

        Told told(list()->model());
        if (change == "edit") session().edit_point(4, "5.1", "pump, edited", "PN16", 0.5, 0.5);
        if (change == "undo" || change == "undo add") viewer_->undo_change();
        if (change == "redo") viewer_->redo_change();
        if (change == "add") session().add_point(2, "3.1", "new", "", 0.3, 0.3);
        if (change == "remove") session().remove_point(0, "1.2");
        if (change == "filter") field->setText("c");
        if (change == "filter back") field->clear();

        QCOMPARE(told.rows(told.inserted), inserted);
        QCOMPARE(told.rows(told.removed), removed);
        QCOMPARE(told.rows(told.changed), changed);
        // A reset or a layout change would also lead to the right rows, but by telling the views
        // that the whole list may have moved; the row counts alone would not show that.
        QCOMPARE(told.layout.count(), 0);
        QCOMPARE(told.reset.count(), 0);
        QCOMPARE(rows(), shown);
        QCOMPARE(list()->currentIndex().data().toString(), QString("1.1"));
        QStringList still_selected = selected_before;
        // A row that is gone cannot stay selected; this is the one change to the selection that is
        // expected.
        if (change == "remove") still_selected.removeAll("1.2");
        QCOMPARE(selected(), still_selected);
    }

    // Past its bound the history drops its oldest steps; those it keeps are taken back exactly, to
    // the byte of the comment file.
    void the_history_keeps_its_latest_steps() {
        ReviewSession alone;
        alone.replace_store(CommentStore::with_empty_pages(3));
        constexpr int beyond = 7;
        QByteArray before_kept;
        for (int step = 0; step < ReviewSession::history_step_limit + beyond; ++step) {
            // Taken after steps 0 to 6 and before step 7, the oldest one the history still holds
            // at the end. Undoing as far as possible must lead back to this state, not to the
            // empty pages.
            if (step == beyond) before_kept = alone.comment_file_bytes();
            const int page = step % 3;
            alone.add_point(page, alone.store().next_point_id(page), QString::number(step), "r", 0.5, 0.5);
        }
        QCOMPARE(alone.history_size(), ReviewSession::history_step_limit);
        const QByteArray after = alone.comment_file_bytes();
        for (int step = 0; step < ReviewSession::history_step_limit; ++step) alone.undo();
        QVERIFY(!alone.can_undo());
        QCOMPARE(alone.comment_file_bytes(), before_kept);
        // Redoing the same number of steps must restore the last state byte for byte, ids and key
        // order included.
        for (int step = 0; step < ReviewSession::history_step_limit; ++step) alone.redo();
        QCOMPARE(alone.comment_file_bytes(), after);
    }
};

// Starts a full widget application, which the viewer needs.
QTEST_MAIN(PointListRowsTest)
#include "point_list_rows_test.moc"
