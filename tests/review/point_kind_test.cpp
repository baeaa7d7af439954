// What each point says of its clause: kept in its record, chosen in the comment dialog (the last
// choice offered again for the document's next point), set for several points at once from the
// panel as one step of the history, and listed and filtered in the panel; the panel's status menu
// on several points likewise.
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "pdf_fixtures.h"
#include "review/comment_file.h"
#include "review/points_panel.h"
#include "review_test_support.h"
#include "stored_points.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

QComboBox* kind_field_of(QWidget* dialog) { return dialog->findChild<QComboBox*>("kind_field"); }

// Places a point as the user does, choosing kind in the dialog; returns the kind the dialog offered.
QString place_point_of_kind(PDFViewer& viewer, int page_index, QPoint pos, const QString& text,
                            const QString& kind) {
    ModalDriver driver;
    QString offered;
    driver.when_modal([&](QWidget* dialog) {
        QComboBox* field = kind_field_of(dialog);
        if (!field) return;
        offered = field->currentText();
        if (!kind.isEmpty()) field->setCurrentText(kind);
        dialog->findChildren<QTextEdit*>()[0]->setPlainText(text);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Save") button->click();
    });
    press(viewer, page_index, pos);
    return offered;
}

}  // namespace

class PointKindTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PDFViewer> viewer_;
    QString comment_file_;

    ReviewSession& session() { return viewer_->review().session(); }
    QString kind_on_disk(const char* page, const char* id) {
        return kind_text(point_kind(load_comment_file(comment_file_).json().at(page).at(id)));
    }
    QStringList listed(int column) {
        QStringList texts;
        const QAbstractItemModel* model = viewer_->points_panel()->point_list->model();
        for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, column).data().toString();
        return texts;
    }

    // Opens the panel's menu on row and chooses entry in its submenu whose title begins with
    // submenu; returns that submenu's title.
    QString choose_in_menu(int row, const QString& submenu, const QString& entry) {
        QTreeView* list = viewer_->points_panel()->point_list;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions())
                if (action->menu() && action->text().startsWith(submenu)) {
                    title = action->text();
                    for (QAction* each : action->menu()->actions())
                        if (each->text() == entry) each->trigger();
                }
            menu->close();
        });
        emit list->customContextMenuRequested(list->visualRect(list->model()->index(row, 0)).center());
        return title;
    }

private slots:
    void init() {
        viewer_.reset();
        dir_ = std::make_unique<QTemporaryDir>();
        viewer_ = std::make_unique<PDFViewer>();
        viewer_->show();
        QVERIFY(viewer_->load_pdf(write_pdf(dir_->path(), "spec.pdf", 2)));
        comment_file_ = dir_->filePath("Review and Response/spec_NoRef.json");
    }

    void kinds_read_back_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kind");
        QTest::newRow("as written") << "Deviation" << int(PointKind::Deviation);
        QTest::newRow("any case, blanks") << " alternative " << int(PointKind::Alternative);
        QTest::newRow("unknown is a comment") << "waiver" << int(PointKind::Comment);
        QTest::newRow("missing is a comment") << QString() << int(PointKind::Comment);
    }
    void kinds_read_back() {
        QFETCH(QString, stored);
        QFETCH(int, kind);
        Json record = CommentStore::new_record("a", "b", 0.5, 0.5);
        if (!stored.isNull()) record[compliance_key] = stored.toStdString();
        QCOMPARE(int(point_kind(record)), kind);
        // A comment is written only where the record had a kind before.
        QVERIFY(!with_kind(CommentStore::new_record("a", "b", 0.5, 0.5), PointKind::Comment)
                     .contains(compliance_key));
        QVERIFY(with_kind(record, PointKind::Comment)[compliance_key] == "Comment" || stored.isNull());
    }

    // The dialog's choice is saved with the point and offered for the document's next point; an
    // edit that changes texts and kind is one step.
    void the_dialog_sets_the_kind_and_offers_it_again() {
        QCOMPARE(place_point_of_kind(*viewer_, 0, {100, 100}, "plain", ""), QString("Comment"));
        QVERIFY(!load_comment_file(comment_file_).json().at("0").at("1.1").contains(compliance_key));
        QCOMPARE(place_point_of_kind(*viewer_, 0, {200, 100}, "we deviate", "Deviation"), QString("Comment"));
        QCOMPARE(kind_on_disk("0", "1.2"), QString("Deviation"));
        QCOMPARE(place_point_of_kind(*viewer_, 1, {100, 100}, "again", ""), QString("Deviation"));
        QCOMPARE(kind_on_disk("1", "2.1"), QString("Deviation"));

        const std::string before = without_edit_times(session().store().json());
        ModalDriver driver;
        driver.when_modal([](QWidget* dialog) {
            QComboBox* field = kind_field_of(dialog);
            QVERIFY(field);
            QCOMPARE(field->currentText(), QString("Deviation"));
            field->setCurrentText("Clarification");
            dialog->findChildren<QTextEdit*>()[0]->setPlainText("we ask");
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "Save") button->click();
        });
        viewer_->open_point(1, "2.1");
        QVERIFY(driver.answered());
        QCOMPARE(kind_on_disk("1", "2.1"), QString("Clarification"));
        viewer_->undo_change();
        QVERIFY(without_edit_times(session().store().json()) == before);
        QCOMPARE(kind_on_disk("1", "2.1"), QString("Deviation"));
    }

    // Several points selected take a kind from the panel's menu at once: one step, saved, shown in
    // the panel's column and kept to by its filter.
    void the_panel_sets_the_kind_of_several_points_in_one_step() {
        place_point(*viewer_, 0, {100, 100}, "first");
        place_point(*viewer_, 0, {200, 100}, "second");
        place_point(*viewer_, 1, {100, 100}, "third");
        PointsPanel& panel = *viewer_->points_panel();
        QTreeView* list = panel.point_list;
        // Rows: "Page 1", 1.1, 1.2, "Page 2", 2.1.
        for (const int row : {1, 4})
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const int steps = session().history_size();
        QCOMPARE(choose_in_menu(4, "Kind", "Alternative"), QString("Kind of 2 points"));
        QCOMPARE(session().history_size(), steps + 1);
        QCOMPARE(kind_on_disk("0", "1.1"), QString("Alternative"));
        QCOMPARE(kind_on_disk("0", "1.2"), QString("Comment"));
        QCOMPARE(kind_on_disk("1", "2.1"), QString("Alternative"));

        const int kind_column = 6;
        QVERIFY(!list->isColumnHidden(kind_column));
        QCOMPARE(listed(kind_column), QStringList({"", "Alternative", "Comment", "", "Alternative"}));
        panel.kind_filter->setCurrentText("Alternative");
        QCOMPARE(listed(0), QStringList({"Page 1", "1.1", "Page 2", "2.1"}));
        panel.kind_filter->setCurrentIndex(0);

        viewer_->undo_change();
        QCOMPARE(kind_on_disk("0", "1.1"), QString("Comment"));
        QCOMPARE(kind_on_disk("1", "2.1"), QString("Comment"));
        // Remarks only: no column of "Comment".
        QVERIFY(list->isColumnHidden(kind_column));
    }

    // The status menu works the same way on several selected points: one step, one save.
    void the_panel_sets_the_status_of_several_points_in_one_step() {
        place_point(*viewer_, 0, {100, 100}, "first");
        place_point(*viewer_, 0, {200, 100}, "second");
        place_point(*viewer_, 1, {100, 100}, "third");
        QTreeView* list = viewer_->points_panel()->point_list;
        for (const int row : {2, 4})
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const int steps = session().history_size();
        QCOMPARE(choose_in_menu(2, "Status", "Accepted"), QString("Status of 2 points"));
        QCOMPARE(session().history_size(), steps + 1);
        const Json on_disk = load_comment_file(comment_file_).json();
        QCOMPARE(int(point_status(on_disk.at("0").at("1.1"))), int(PointStatus::Open));
        QCOMPARE(int(point_status(on_disk.at("0").at("1.2"))), int(PointStatus::Accepted));
        QCOMPARE(int(point_status(on_disk.at("1").at("2.1"))), int(PointStatus::Accepted));
        viewer_->undo_change();
        QCOMPARE(int(point_status(load_comment_file(comment_file_).json().at("1").at("2.1"))),
                 int(PointStatus::Open));
    }
};

QTEST_MAIN(PointKindTest)
#include "point_kind_test.moc"
