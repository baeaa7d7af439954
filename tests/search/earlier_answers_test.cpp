// Answers given in one project offered in the comment dialog of another.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "pdf_fixtures.h"
#include "review/customer_response.h"
#include "review/review_commands.h"
#include "search/answers_index.h"
#include "search/earlier_answers.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

const QString flange_clause = "4.2 Flanges";
const QString flange_text = "All flanges shall be to EN 1092-1 PN 16 and raised face.";
const QString paint_clause = "5.1 Painting";
const QString paint_text = "The paint system shall be epoxy with a total film of 240 micron.";

// A project folder with one spec holding two clauses and a comment file with the given points:
// (norm_y, internal, response).
struct Point {
    double norm_y;
    QString internal;
    QString response;
};
void make_project(const QString& folder, const std::vector<Point>& points) {
    QVERIFY(QDir().mkpath(folder + "/Review and Response"));
    write_text_pdf(folder, "spec.pdf",
                   {{{flange_clause, 72, 100, 14},
                     {flange_text, 72, 130},
                     {paint_clause, 72, 400, 14},
                     {paint_text, 72, 430}}});
    if (points.empty()) return;
    QStringList records;
    int n = 0;
    for (const Point& point : points) {
        ++n;
        const QString id = QStringLiteral("1.%1").arg(n);
        records
            << QStringLiteral(
                   "\"%1\": {\"internal\": \"%2\", \"response\": \"%3\", \"norm_x\": 0.3, \"norm_y\": %4}")
                   .arg(id, point.internal, point.response)
                   .arg(point.norm_y);
    }
    QFile comments(folder + "/Review and Response/spec_NoRef.json");
    QVERIFY(comments.open(QIODevice::WriteOnly));
    comments.write(QStringLiteral("{\"0\": {%1}}").arg(records.join(", ")).toUtf8());
}

// The share of the page down to the line at y (points from the top of a Letter page).
double down(double y) { return (y + 4) / 792.0; }

}  // namespace

class EarlierAnswersTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString index_path() const { return dir_.filePath("answers.sqlite"); }

    // Indexes the project as the window does when it opens it.
    void index(EarlierAnswers& answers, const QString& folder, const QString& name) {
        QSignalSpy done(&answers, &EarlierAnswers::indexed);
        answers.index_project(folder, QString(), name, "2024-03-01");
        QVERIFY(done.wait(10000));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The first tender answers the flange clause; its paint clause has only an internal remark.
    // In the second tender the dialog of a point on the flange clause offers that answer under
    // Alt+1, which puts it under the header line; the paint clause offers nothing.
    void answer_of_one_project_offered_in_the_next() {
        const QString first = dir_.filePath("first");
        const QString second = dir_.filePath("second");
        const QString header = response_header("spec.pdf", 1, "1.1");
        make_project(
            first,
            {{down(130), "Checked", header + "\\nFlanges to EN 1092-1 PN 16 RF are confirmed."},
             {down(430), "Our paint shop uses a different epoxy", response_header("spec.pdf", 1, "1.2")}});
        make_project(second, {});
        EarlierAnswers answers(nullptr, index_path());
        index(answers, first, "Harbour pumps");
        index(answers, second, "River pumps");

        ReviewCommands commands(
            [&] {
                return ReviewTarget{second + "/spec.pdf", 1, second, QString(), "me"};
            },
            nullptr);
        commands.start_document(1);
        commands.set_answer_finder([&](const AnswerPlace& place, const QString& typed, QObject* receiver,
                                       std::function<void(std::vector<AnswerOffer>)> done) {
            answers.find({second, second + "/spec.pdf", place.page_index, place.norm_x, place.norm_y, typed},
                         receiver, [done](std::vector<EarlierAnswer> found) {
                             std::vector<AnswerOffer> offers;
                             for (const auto& each : found)
                                 offers.push_back({each.text, answer_source(each)});
                             done(offers);
                         });
        });

        struct Seen {
            QString offer;
            QString response;
        };
        const auto open_at = [&](double norm_y) {
            Seen seen;
            QTimer::singleShot(0, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                QVERIFY(dialog);
                auto* offer = dialog->findChild<QPushButton*>("earlier_answer_1");
                QVERIFY(offer);
                // The lookup runs on its own thread: wait for its answer, or long enough that none came.
                QTest::qWait(1500);
                if (offer->isVisible()) seen.offer = offer->text();
                QTest::keyClick(dialog, Qt::Key_1, Qt::AltModifier);
                seen.response = dialog->findChildren<QTextEdit*>().at(1)->toPlainText();
                QTest::keyClick(dialog, Qt::Key_Return, Qt::ControlModifier);
            });
            commands.click_on_page(0, QString(), 0.3, norm_y);
            return seen;
        };

        const Seen flange = open_at(down(130));
        QVERIFY2(flange.offer.contains("Flanges to EN 1092-1 PN 16 RF are confirmed."),
                 qPrintable(flange.offer));
        QVERIFY(flange.offer.contains("Harbour pumps (2024-03-01)"));
        QVERIFY(flange.offer.contains(flange_clause));
        QCOMPARE(flange.response, header + "\nFlanges to EN 1092-1 PN 16 RF are confirmed.");

        const QString next_header = response_header("spec.pdf", 1, "1.2");
        const Seen paint = open_at(down(430));
        // The first tender's paint point was internal-only: nothing of it, its remark or its clause, is
        // offered at the paint clause; nor is the flange answer, which shares no word of substance.
        QVERIFY2(paint.offer.isEmpty(), qPrintable(paint.offer));
        QVERIFY(!paint.offer.contains("different epoxy"));
        QVERIFY(!paint.response.contains("different epoxy"));
        QVERIFY(!paint.response.contains(header));
    }

    // What the index offers: never the open project, never twice the same text, never an internal
    // remark; the point's own words weigh more than the words typed.
    void index_offers_data() {
        QTest::addColumn<QString>("point_text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("open_folder");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("first");
        QTest::newRow("clause words")
            << flange_text << ""
            << "/elsewhere" << QStringList{"Flanges are PN 16.", "Flanges PN 25 offered."} << "";
        QTest::newRow("typed words only")
            << ""
            << "epoxy"
            << "/elsewhere" << QStringList{"Epoxy offered."} << "Epoxy offered.";
        QTest::newRow("point outweighs typed")
            << paint_text << "flanges"
            << "/elsewhere" << QStringList{"Epoxy offered."} << "Epoxy offered.";
        QTest::newRow("open project left out")
            << flange_text << ""
            << "/a" << QStringList{"Flanges PN 25 offered."} << "Flanges PN 25 offered.";
        QTest::newRow("operators are words")
            << "NOT flanges\" OR * ("
            << ""
            << "/elsewhere" << QStringList{"Flanges are PN 16.", "Flanges PN 25 offered."} << "";
        // One word in common ("flanges") is chance: nothing else of the point is in the answer's clause.
        QTest::newRow("one shared word is chance") << "Flanges painted signal blue"
                                                   << ""
                                                   << "/elsewhere" << QStringList{} << "";
        QTest::newRow("nothing to look for") << "a b"
                                             << ""
                                             << "/elsewhere" << QStringList{} << "";
    }
    void index_offers() {
        QFETCH(QString, point_text);
        QFETCH(QString, typed);
        QFETCH(QString, open_folder);
        QFETCH(QStringList, expected);
        QFETCH(QString, first);
        const QString path = dir_.filePath("offers.sqlite");
        {
            AnswersIndex index(path);
            index.set_project("/a", "A", "",
                              {{{}, {}, {}, "s.pdf", "1.1", flange_clause, flange_text, "Flanges are PN 16."},
                               {{}, {}, {}, "s.pdf", "1.2", flange_clause, flange_text, "Flanges are PN 16."},
                               {{}, {}, {}, "s.pdf", "1.3", paint_clause, paint_text, "Epoxy offered."}});
            index.set_project(
                "/b", "B", "",
                {{{}, {}, {}, "t.pdf", "2.1", flange_clause, flange_text, "Flanges PN 25 offered."},
                 {{}, {}, {}, "t.pdf", "2.2", paint_clause, paint_text, "   "}});
        }
        const auto ranked = AnswersIndex(path).find(point_text, typed, open_folder);
        QStringList found;
        for (const EarlierAnswer& answer : ranked) found << answer.text;
        if (!first.isEmpty()) QCOMPARE(found.value(0), first);
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // A project read again keeps only what it holds now.
    void project_read_again_replaces_its_answers() {
        const QString path = dir_.filePath("again.sqlite");
        AnswersIndex index(path);
        index.set_project("/a", "A", "",
                          {{{}, {}, {}, "s.pdf", "1.1", flange_clause, flange_text, "Flanges are PN 16."}});
        index.set_project("/a", "A", "",
                          {{{}, {}, {}, "s.pdf", "1.1", flange_clause, flange_text, "Flanges are PN 40."}});
        const auto found = index.find(flange_text, "", "/elsewhere");
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().text, QString("Flanges are PN 40."));
        index.remove_project("/a");
        QVERIFY(index.find(flange_text, "", "/elsewhere").empty());
    }
};

QTEST_MAIN(EarlierAnswersTest)
#include "earlier_answers_test.moc"
