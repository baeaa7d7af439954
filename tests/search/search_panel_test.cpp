// The search panel as the user sees it: hits grouped by document and then the points, each row's
// place and its line with the query's words in bold (and PDF text that looks like markup shown as it
// is), what a click or Enter chooses, what typing sends, the status line, and the tree keeping the
// user's place when the same query brings more hits.
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <memory>

#include "search/search_panel.h"

using namespace tallimar;

using Marks = std::vector<std::pair<int, int>>;
Q_DECLARE_METATYPE(IndexProgress)
Q_DECLARE_METATYPE(Marks)

namespace {

SearchHit page_hit(const QString& document, int page_index, const QString& printed, const QString& clause,
                   const QString& line, Marks marks = {}) {
    SearchHit hit;
    hit.document = document;
    hit.page_index = page_index;
    hit.printed_page = printed;
    hit.clause = clause;
    hit.line = line;
    hit.marks = std::move(marks);
    return hit;
}

SearchHit point_hit(SearchHit::Kind kind, const QString& document, int page_index, const QString& id,
                    const QString& line, Marks marks = {}) {
    SearchHit hit;
    hit.kind = kind;
    hit.document = document;
    hit.page_index = page_index;
    hit.point_id = id;
    hit.line = line;
    hit.marks = std::move(marks);
    return hit;
}

// Two documents, the first one's hits not all together, then a remark and a response.
std::vector<SearchHit> two_documents() {
    return {page_hit("pump.pdf", 0, "1", "4.2 Pressure tests", "The pump shall be tested", {{4, 8}}),
            page_hit("pump.pdf", 2, "iii", "", "pump casing", {{0, 4}}),
            page_hit("valve.pdf", 9, "10", "7 Coating", "<b>not bold</b> & pump", {{18, 22}}),
            page_hit("pump.pdf", 4, "", "", "spare pump"),
            point_hit(SearchHit::Kind::Remark, "pump.pdf", 2, "3.1", "check pump rating", {{6, 10}}),
            point_hit(SearchHit::Kind::Response, "valve.pdf", 9, "10.2", "pump removed", {{0, 4}})};
}

// Every row as the user reads it: groups, and their leaves indented; a closed group says so.
QStringList rows(const QTreeWidget* tree) {
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = tree->topLevelItem(i);
        shown << group->text(0) + (group->isExpanded() ? "" : " [closed]");
        for (int j = 0; j < group->childCount(); ++j) shown << "  " + group->child(j)->text(0);
    }
    return shown;
}

// A leaf's rich text as the delegate lays it out: its plain text and its bold runs.
struct Drawn {
    QString plain;
    QStringList bold;
};

Drawn drawn(const QTreeWidgetItem* leaf) {
    QTextDocument document;
    document.setHtml(leaf->data(0, SearchPanel::marked_text_role).toString());
    Drawn result{document.toPlainText(), {}};
    bool in_bold = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const bool bold = fragment.charFormat().fontWeight() >= QFont::Bold;
            if (bold && in_bold)
                result.bold.back() += fragment.text();
            else if (bold)
                result.bold << fragment.text();
            in_bold = bold;
        }
    return result;
}

// What says which hit it is, as one text to compare.
QString hit_text(const SearchHit& hit) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(int(hit.kind))
        .arg(hit.document)
        .arg(hit.page_index)
        .arg(hit.point_id, hit.line);
}

}  // namespace

class SearchPanelTest : public QObject {
    Q_OBJECT

    // The panel docked in a window of its own, as the program docks it.
    std::unique_ptr<QMainWindow> window_;
    SearchPanel* panel_ = nullptr;
    std::vector<SearchHit> chosen_;

    QTreeWidget* tree() { return panel_->result_tree; }
    QPoint centre_of(const QTreeWidgetItem* item) { return tree()->visualItemRect(item).center(); }

private slots:
    void init() {
        window_ = std::make_unique<QMainWindow>();
        window_->setCentralWidget(new QWidget);
        panel_ = new SearchPanel(window_.get());
        window_->addDockWidget(Qt::LeftDockWidgetArea, panel_);
        window_->resize(900, 640);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        chosen_.clear();
        connect(panel_, &SearchPanel::hit_chosen, this,
                [this](const SearchHit& hit) { chosen_.push_back(hit); });
    }
    void cleanup() {
        window_.reset();
        panel_ = nullptr;
    }

    void names_itself() {
        QCOMPARE(panel_->objectName(), QString("search_panel"));
        QCOMPARE(panel_->windowTitle(), QString("Search project"));
        QCOMPARE(panel_->query_field->placeholderText(), QString("Words, \"exact phrase\", prefix*"));
    }

    void groups_documents_in_order_then_points() {
        panel_->show_results("pump", two_documents(), true);
        QCOMPARE(rows(tree()),
                 (QStringList{"pump.pdf (3)", "  p. 1 – 4.2 Pressure tests: The pump shall be tested",
                              "  p. 3 (iii): pump casing", "  p. 5: spare pump", "valve.pdf (1)",
                              "  p. 10 – 7 Coating: <b>not bold</b> & pump", "Remarks and responses (2)",
                              "  pump.pdf – point 3.1 – remark: check pump rating",
                              "  valve.pdf – point 10.2 – response: pump removed"}));

        // New results replace the tree whole; no hits leave it empty.
        panel_->show_results("casing", {two_documents()[1]}, true);
        QCOMPARE(rows(tree()), (QStringList{"pump.pdf (1)", "  p. 3 (iii): pump casing"}));
        panel_->show_results("gasket", {}, true);
        QCOMPARE(tree()->topLevelItemCount(), 0);
    }

    // The printed page is named only where it is not the page's number.
    void page_place_data() {
        QTest::addColumn<int>("page_index");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QString>("place");
        QTest::newRow("label is the number") << 11 << "12"
                                             << ""
                                             << "p. 12: ";
        QTest::newRow("roman label") << 0 << "i"
                                     << ""
                                     << "p. 1 (i): ";
        QTest::newRow("no label") << 6 << ""
                                  << ""
                                  << "p. 7: ";
        QTest::newRow("label is the zero-based index") << 9 << "9"
                                                       << ""
                                                       << "p. 10 (9): ";
        QTest::newRow("numbered from another start") << 3 << "A-4"
                                                     << ""
                                                     << "p. 4 (A-4): ";
        QTest::newRow("with clause") << 2 << "3"
                                     << "5.1.2 Seals"
                                     << "p. 3 – 5.1.2 Seals: ";
        QTest::newRow("label and clause") << 2 << "1"
                                          << "Annex B"
                                          << "p. 3 (1) – Annex B: ";
    }
    void page_place() {
        QFETCH(int, page_index);
        QFETCH(QString, printed);
        QFETCH(QString, clause);
        QFETCH(QString, place);
        panel_->show_results("seal", {page_hit("a.pdf", page_index, printed, clause, "seal")}, true);
        const QTreeWidgetItem* leaf = tree()->topLevelItem(0)->child(0);
        QCOMPARE(leaf->text(0), place + "seal");
        QCOMPARE(drawn(leaf).plain, place + "seal");
    }

    void marks_are_bold_and_text_is_literal_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Marks>("marks");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("bold");
        QTest::newRow("one word") << "the pump shall" << Marks{{4, 8}} << "the pump shall"
                                  << QStringList{"pump"};
        QTest::newRow("first and last word")
            << "pump and pump" << Marks{{0, 4}, {9, 13}} << "pump and pump" << QStringList{"pump", "pump"};
        QTest::newRow("markup in the PDF text") << "<b>x</b> &amp; <i>pump</i>" << Marks{{18, 22}}
                                                << "<b>x</b> &amp; <i>pump</i>" << QStringList{"pump"};
        QTest::newRow("mark over markup") << "a <br> b" << Marks{{2, 6}} << "a <br> b" << QStringList{"<br>"};
        QTest::newRow("no marks") << "spare <b>" << Marks{} << "spare <b>" << QStringList{};
        QTest::newRow("empty mark") << "spare" << Marks{{2, 2}} << "spare" << QStringList{};
        QTest::newRow("mark past the end") << "abc" << Marks{{1, 10}} << "abc" << QStringList{"bc"};
        QTest::newRow("mark wholly past the end") << "abc" << Marks{{5, 9}} << "abc" << QStringList{};
        QTest::newRow("overlapping, out of order")
            << "abcdefghij" << Marks{{4, 8}, {0, 6}} << "abcdefghij" << QStringList{"abcdefgh"};
        QTest::newRow("blanks kept") << "a    b" << Marks{{5, 6}} << "a    b" << QStringList{"b"};
        QTest::newRow("line break in a remark")
            << "first\nsecond\tthird" << Marks{{6, 12}} << "first second third" << QStringList{"second"};
        QTest::newRow("beyond the BMP") << QString::fromUtf8("\xF0\x9D\x90\x80 pump") << Marks{{3, 7}}
                                        << QString::fromUtf8("\xF0\x9D\x90\x80 pump") << QStringList{"pump"};
    }
    void marks_are_bold_and_text_is_literal() {
        QFETCH(QString, line);
        QFETCH(Marks, marks);
        QFETCH(QString, plain);
        QFETCH(QStringList, bold);
        // A response row too: its place is text the panel writes around the document's name and the
        // point's id, which are not markup either.
        panel_->show_results("q",
                             {page_hit("a.pdf", 0, "1", "", line, marks),
                              point_hit(SearchHit::Kind::Response, "<i>.pdf", 0, "1&2", line, marks)},
                             true);
        const QTreeWidgetItem* page = tree()->topLevelItem(0)->child(0);
        QCOMPARE(drawn(page).plain, "p. 1: " + plain);
        QCOMPARE(drawn(page).bold, bold);
        QCOMPARE(page->text(0), "p. 1: " + plain);
        const QTreeWidgetItem* response = tree()->topLevelItem(1)->child(0);
        QCOMPARE(drawn(response).plain, "<i>.pdf – point 1&2 – response: " + plain);
        QCOMPARE(drawn(response).bold, bold);
    }

    // What the rich text says is what the tree draws: the same row with and without its mark looks
    // different, and the same row twice looks the same.
    void the_tree_draws_the_marks() {
        const auto picture = [this](const Marks& marks) {
            panel_->show_results("q", {page_hit("a.pdf", 0, "1", "", "aaaa bbbb cccc", marks)}, true);
            tree()->setCurrentItem(nullptr);
            return tree()
                ->viewport()
                ->grab(tree()->visualItemRect(tree()->topLevelItem(0)->child(0)))
                .toImage();
        };
        const QImage plain = picture({});
        QCOMPARE(picture({}), plain);
        QVERIFY(picture({{5, 9}}) != plain);
    }

    void choosing_a_hit() {
        const std::vector<SearchHit> hits = two_documents();
        panel_->show_results("pump", hits, true);
        QTreeWidgetItem* pump = tree()->topLevelItem(0);
        QTreeWidgetItem* points = tree()->topLevelItem(2);

        // A click on a group chooses nothing (and leaves it open).
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, centre_of(pump));
        QVERIFY(chosen_.empty());
        QVERIFY(pump->isExpanded());

        // A click on a leaf chooses its hit: the third page hit of the first document is the fourth
        // hit given.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, centre_of(pump->child(2)));
        QCOMPARE(chosen_.size(), size_t(1));
        QCOMPARE(hit_text(chosen_[0]), hit_text(hits[3]));

        // Enter on a leaf; on a group nothing.
        tree()->setCurrentItem(points->child(1));
        QTest::keyClick(tree(), Qt::Key_Return);
        QCOMPARE(chosen_.size(), size_t(2));
        QCOMPARE(hit_text(chosen_[1]), hit_text(hits[5]));
        QCOMPARE(chosen_[1].kind, SearchHit::Kind::Response);
        tree()->setCurrentItem(points);
        QTest::keyClick(tree(), Qt::Key_Return);
        QCOMPARE(chosen_.size(), size_t(2));

        // A double click (press, release, double click, release) is one choice, not clicks and an
        // activation.
        const QPoint valve = centre_of(tree()->topLevelItem(1)->child(0));
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, valve);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, valve);
        QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, valve);
        QCOMPARE(chosen_.size(), size_t(3));
        QCOMPARE(hit_text(chosen_[2]), hit_text(hits[2]));
        QVERIFY(chosen_[2].marks == hits[2].marks);
        QCOMPARE(chosen_[2].clause, QString("7 Coating"));
        QCOMPARE(chosen_[2].printed_page, QString("10"));

        // The same hit again, once the double click's time has passed, is chosen again.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::keyClick(tree(), Qt::Key_Return);
        QCOMPARE(chosen_.size(), size_t(4));
        QCOMPARE(hit_text(chosen_[3]), hit_text(hits[2]));
    }

    // A receiver that shows new results at once, as a new search would: the hit it got is whole.
    void a_receiver_may_replace_the_results() {
        panel_->show_results("pump", two_documents(), true);
        QString line;
        connect(panel_, &SearchPanel::hit_chosen, this, [&](const SearchHit& hit) {
            panel_->show_results("other", {}, true);
            line = hit.line;
        });
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          centre_of(tree()->topLevelItem(1)->child(0)));
        QCOMPARE(line, QString("<b>not bold</b> & pump"));
        QCOMPARE(tree()->topLevelItemCount(), 0);
    }

    void typing_sends_the_query() {
        QStringList sent;
        connect(panel_, &SearchPanel::query_changed, this, [&](const QString& text) { sent << text; });
        QTest::keyClicks(panel_->query_field, "pu");
        QTest::keyClick(panel_->query_field, Qt::Key_Backspace);
        QTest::keyClick(panel_->query_field, Qt::Key_Backspace);
        QCOMPARE(sent, (QStringList{"p", "pu", "p", ""}));
        // Results coming in and the program's own text in the field send nothing.
        panel_->show_results("pu", two_documents(), false);
        panel_->query_field->setText("valve");
        QCOMPARE(sent.size(), 4);
    }

    void focus_query_selects_the_text() {
        panel_->query_field->setText("pump casing");
        panel_->hide();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        panel_->focus_query();
        QVERIFY(panel_->isVisible());
        QVERIFY(panel_->query_field->hasFocus());
        QCOMPARE(panel_->query_field->selectedText(), QString("pump casing"));
    }

    void status_line_data() {
        QTest::addColumn<IndexProgress>("progress");
        QTest::addColumn<int>("hit_count");
        QTest::addColumn<bool>("query_empty");
        QTest::addColumn<QString>("status");
        const IndexProgress building{3, 1, 40, 12, false, {}};
        const IndexProgress ready{4, 4, 0, 0, true, {}};
        QTest::newRow("building") << building << 0 << false << "Indexing: 1 of 3 documents, page 12 of 40";
        QTest::newRow("building, hits so far")
            << building << 5 << false << "5 hits so far · Indexing: 1 of 3 documents, page 12 of 40";
        QTest::newRow("building, one hit so far")
            << building << 1 << false << "1 hit so far · Indexing: 1 of 3 documents, page 12 of 40";
        QTest::newRow("building, no query")
            << building << 0 << true << "Indexing: 1 of 3 documents, page 12 of 40";
        QTest::newRow("building, pages not known yet")
            << IndexProgress{1, 0, 0, 0, false, {}} << 0 << true << "Indexing: 0 of 1 document";
        QTest::newRow("ready, hits") << ready << 7 << false << "7 hits";
        QTest::newRow("ready, one hit") << ready << 1 << false << "1 hit";
        QTest::newRow("ready, no hits") << ready << 0 << false << "No hits";
        QTest::newRow("ready, no query") << ready << 0 << true << "Index ready: 4 documents";
        QTest::newRow("ready, empty project")
            << IndexProgress{0, 0, 0, 0, true, {}} << 0 << true << "Index ready: 0 documents";
        QTest::newRow("failure while building") << IndexProgress{3, 1, 40, 12, false, "disk full"} << 5
                                                << false << "The search index cannot be kept: disk full";
        QTest::newRow("failure when ready") << IndexProgress{4, 4, 0, 0, true, "disk full"} << 0 << true
                                            << "The search index cannot be kept: disk full";
        QTest::newRow("failure that looks like markup")
            << IndexProgress{4, 4, 0, 0, true, "<b>/home/a&b</b> not writable"} << 0 << true
            << "The search index cannot be kept: <b>/home/a&b</b> not writable";
    }
    void status_line() {
        QFETCH(IndexProgress, progress);
        QFETCH(int, hit_count);
        QFETCH(bool, query_empty);
        QFETCH(QString, status);
        panel_->show_progress(progress, hit_count, query_empty);
        QCOMPARE(panel_->status_label->text(), status);
        QVERIFY(panel_->status_label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(status));
    }

    // The index grows while the user reads: the same query brings more hits, above and below.
    void the_same_query_keeps_the_users_place() {
        std::vector<SearchHit> hits;
        for (int i = 0; i < 200; ++i)
            hits.push_back(page_hit("pump.pdf", i, "", "", QString("pump %1").arg(i)));
        hits.push_back(page_hit("valve.pdf", 0, "", "", "pump"));
        hits.push_back(point_hit(SearchHit::Kind::Remark, "valve.pdf", 0, "1.1", "pump"));
        panel_->show_results("pump", hits, false);
        QTreeWidgetItem* pump = tree()->topLevelItem(0);
        tree()->topLevelItem(1)->setExpanded(false);
        tree()->setCurrentItem(pump->child(150));
        tree()->scrollToItem(pump->child(100), QAbstractItemView::PositionAtTop);
        QCOMPARE(tree()->itemAt(0, 0), pump->child(100));

        std::vector<SearchHit> more = hits;
        more.insert(more.begin(), page_hit("aaa.pdf", 0, "", "", "pump"));
        more.push_back(page_hit("zzz.pdf", 0, "", "", "pump"));
        panel_->show_results("pump", more, true);
        QCOMPARE(tree()->topLevelItem(0)->text(0), QString("aaa.pdf (1)"));
        QCOMPARE(tree()->itemAt(0, 0)->text(0), QString("p. 101: pump 100"));
        QCOMPARE(tree()->currentItem()->text(0), QString("p. 151: pump 150"));
        QCOMPARE(rows(tree()).filter(QRegularExpression("^\\S")),
                 (QStringList{"aaa.pdf (1)", "pump.pdf (200)", "valve.pdf (1) [closed]", "zzz.pdf (1)",
                              "Remarks and responses (1)"}));

        // A new query starts at the top, every group open, nothing current.
        panel_->show_results("pumps", more, true);
        QCOMPARE(tree()->verticalScrollBar()->value(), 0);
        QVERIFY(!tree()->currentItem());
        QVERIFY(!rows(tree()).join('\n').contains("[closed]"));
    }

    // A common word in a large project: every hit has its row and its own hit to choose. The time is
    // printed, not judged: a slow run says so here first.
    void two_thousand_hits() {
        std::vector<SearchHit> hits;
        for (int d = 0; d < 20; ++d)
            for (int p = 0; p < 95; ++p)
                hits.push_back(
                    page_hit(QString("doc%1.pdf").arg(d), p, QString::number(p + 1), "3.2 Materials",
                             QString("the pump of line %1 shall be stainless steel").arg(p), {{4, 8}}));
        for (int i = 0; i < 100; ++i)
            hits.push_back(point_hit(i % 2 ? SearchHit::Kind::Response : SearchHit::Kind::Remark, "doc0.pdf",
                                     0, QString("1.%1").arg(i), "pump", {{0, 4}}));
        QElapsedTimer clock;
        clock.start();
        panel_->show_results("pump", hits, true);
        tree()->viewport()->repaint();
        qInfo("2000 hits shown and drawn in %lld ms", clock.elapsed());

        QCOMPARE(tree()->topLevelItemCount(), 21);
        QCOMPARE(tree()->topLevelItem(19)->text(0), QString("doc19.pdf (95)"));
        QCOMPARE(tree()->topLevelItem(20)->text(0), QString("Remarks and responses (100)"));
        QTreeWidgetItem* last = tree()->topLevelItem(20)->child(99);
        tree()->scrollToItem(last);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, centre_of(last));
        QCOMPARE(chosen_.size(), size_t(1));
        QCOMPARE(hit_text(chosen_[0]), hit_text(hits.back()));
    }
};

QTEST_MAIN(SearchPanelTest)
#include "search_panel_test.moc"
