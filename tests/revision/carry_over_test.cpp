#include <QTemporaryDir>
#include <QTest>

#include "revision/carry_over.h"
#include "revision_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

using Pages = std::vector<std::vector<FixtureText>>;

const QStringList& s = spec_sentences();

// The first revision: three clauses of five lines each, one a page.
Pages rev_a() {
    return {clause_page("4.1 Pumps", s.mid(0, 5)), clause_page("4.2 Seals", s.mid(5, 5)),
            clause_page("4.3 Testing", s.mid(10, 5))};
}

// Where a point is, and where it must go.
struct Scenario {
    const char* name;
    Pages new_pages;
    TextPdfOptions new_options;
    int old_page;  // the point stands on this line of rev_a()
    int old_line;
    CarryState state;
    int new_page;  // and must land on this line of new_pages (for a point not found: the page only)
    int new_line;
    const char* new_id;
};

std::vector<Scenario> scenarios() {
    Pages inserted{clause_page("1 Revision history", {"Rev B issued for enquiry"}),
                   clause_page("2 Open points", {"Answers to the first review are listed here"})};
    for (const auto& page : rev_a()) inserted.push_back(page);

    Pages reworded = rev_a();
    reworded[1][3].text = "Noise at one metre stays under eighty decibels";

    Pages removed = rev_a();
    removed[1].erase(removed[1].begin() + 3);  // the noise line, the lines below it move up
    for (size_t i = 3; i < removed[1].size(); ++i) removed[1][i].y -= 14;

    // The painting line leaves clause 4.2 for the foot of clause 4.3.
    Pages moved = rev_a();
    FixtureText painting = moved[1][2];
    moved[1].erase(moved[1].begin() + 2);
    painting.y = 300;
    moved[2].push_back(painting);

    return {
        {"pages inserted before", inserted, {}, 1, 3, CarryState::Carried, 3, 3, "4.1"},
        {"a line reworded", reworded, {}, 1, 3, CarryState::TextChanged, 1, 3, "2.1"},
        {"a line removed", removed, {}, 1, 3, CarryState::NotFound, 1, -1, "2.1"},
        {"a line moved to another page", moved, {}, 1, 2, CarryState::Carried, 2, 6, "3.1"},
        {"a page turned by /Rotate",
         rev_a(),
         {{}, {0, 90, 0}, false},
         1,
         3,
         CarryState::Carried,
         1,
         3,
         "2.1"},
        {"a page turned upside down",
         rev_a(),
         {{}, {0, 180, 0}, false},
         2,
         1,
         CarryState::Carried,
         2,
         1,
         "3.1"},
        {"text set glyph by glyph", rev_a(), {{}, {}, true}, 2, 4, CarryState::Carried, 2, 4, "3.1"},
    };
}

struct Revisions {
    std::unique_ptr<pdf::Document> old_doc, new_doc;
    std::unique_ptr<RevisionText> old_text, new_text;
};

Revisions open_revisions(const QString& folder, const Pages& old_pages, const Pages& new_pages,
                         const TextPdfOptions& new_options = {}) {
    Revisions r;
    r.old_doc = pdf::Document::open(write_text_pdf(folder, "Rev A.pdf", old_pages));
    r.new_doc = pdf::Document::open(write_text_pdf(folder, "Rev B.pdf", new_pages, new_options));
    r.old_text = std::make_unique<RevisionText>(*r.old_doc);
    r.new_text = std::make_unique<RevisionText>(*r.new_doc);
    return r;
}

Json record_at(QPointF norm, const QString& internal) {
    return CommentStore::new_record(internal, "Response to " + internal, norm.x(), norm.y());
}

// The displayed, normalised place of a point into the line on a page of the given turn.
QPointF displayed(const FixtureText& line, int rotation) {
    const QPointF own(line.x + 30, line.y - 0.35 * line.size);
    const QSizeF size = rotation % 180 ? QSizeF(792, 612) : QSizeF(612, 792);
    const QPointF at = turned(own, size, rotation);
    return {at.x() / size.width(), at.y() / size.height()};
}

}  // namespace

class CarryOverTest : public QObject {
    Q_OBJECT

private slots:
    void each_point_lands_on_its_text_data() {
        QTest::addColumn<int>("index");
        const auto all = scenarios();
        for (int i = 0; i < int(all.size()); ++i) QTest::newRow(all[i].name) << i;
    }

    void each_point_lands_on_its_text() {
        QFETCH(int, index);
        const Scenario scenario = scenarios()[index];
        QTemporaryDir dir;
        const Pages old_pages = rev_a();
        const Revisions r = open_revisions(dir.path(), old_pages, scenario.new_pages, scenario.new_options);
        const FixtureText& old_line = old_pages[scenario.old_page][scenario.old_line];
        Json store = CommentStore::with_empty_pages(3).json();
        store[CommentStore::page_key(scenario.old_page)]["x.1"] = record_at(point_on(old_line), "remark");

        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf");

        QCOMPARE(carried.points.size(), size_t(1));
        const CarriedPointOutcome& out = carried.points[0];
        QCOMPARE(out.old_id, QString("x.1"));
        QCOMPARE(int(out.state), int(scenario.state));
        QCOMPARE(out.new_page, scenario.new_page);
        QCOMPARE(out.new_id, QString(scenario.new_id));
        QCOMPARE(out.old_text, old_line.text);
        const Json& record = carried.store[CommentStore::page_key(out.new_page)][scenario.new_id];
        QCOMPARE(CommentStore::internal(record), QString("remark"));
        QCOMPARE(CommentStore::response(record), QString("Response to remark"));
        QCOMPARE(carry_text(record, carry_key::previous_id), QString("x.1"));
        QCOMPARE(carry_text(record, carry_key::previous_document), QString("Rev A.pdf"));
        QCOMPARE(carry_state(record), scenario.state);
        QCOMPARE(is_placed(record), scenario.state != CarryState::NotFound);
        if (scenario.state == CarryState::NotFound) {
            // Unplaced, it keeps the values it had.
            QCOMPARE(CommentStore::norm_x(record), point_on(old_line).x());
            return;
        }
        const FixtureText& new_line = scenario.new_pages[scenario.new_page][scenario.new_line];
        const int rotation =
            scenario.new_options.rotations.empty() ? 0 : scenario.new_options.rotations[scenario.new_page];
        const QPointF expected = displayed(new_line, rotation);
        const QSizeF size = rotation % 180 ? QSizeF(792, 612) : QSizeF(612, 792);
        // Within 2 points of the same place on the same text.
        QVERIFY2(std::abs(out.new_position.x() - expected.x()) * size.width() < 2 &&
                     std::abs(out.new_position.y() - expected.y()) * size.height() < 2,
                 qPrintable(QString("at (%1, %2), expected (%3, %4)")
                                .arg(out.new_position.x() * size.width())
                                .arg(out.new_position.y() * size.height())
                                .arg(expected.x() * size.width())
                                .arg(expected.y() * size.height())));
        QCOMPARE(CommentStore::norm_x(record), out.new_position.x());
        if (scenario.state == CarryState::TextChanged) {
            QCOMPARE(out.new_text, new_line.text);
            QCOMPARE(carry_text(record, carry_key::new_text), new_line.text);
        } else {
            QVERIFY(!record.contains(carry_key::new_text));
        }
    }

    // New ids follow the new pages in the order of the old file; records keep their own keys.
    void ids_come_from_the_new_pages_in_the_old_order() {
        QTemporaryDir dir;
        const Pages old_pages = rev_a();
        Pages new_pages = rev_a();
        // Clause 4.2's lines go to the foot of clause 4.1's page.
        for (FixtureText line : new_pages[1]) {
            if (line.size > 11) continue;
            line.y += 100;
            new_pages[0].push_back(line);
        }
        new_pages[1].resize(1);
        const Revisions r = open_revisions(dir.path(), old_pages, new_pages);
        Json store = CommentStore::with_empty_pages(3).json();
        store["1"]["2.1"] = record_at(point_on(old_pages[1][4]), "second");
        store["1"]["2.1"]["reviewer"] = "jk";
        store["1"]["2.1"]["key"] = "k-second";
        store["1"]["2.2"] = record_at(point_on(old_pages[1][1]), "first");
        store["0"]["1.1"] = record_at(point_on(old_pages[0][2]), "zero");
        store["2"]["3.1"] = record_at(point_on(old_pages[2][5]), "third");

        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf");

        QStringList moves;
        for (const CarriedPointOutcome& out : carried.points) moves << out.old_id + "->" + out.new_id;
        QCOMPARE(moves, QStringList({"1.1->1.1", "2.1->1.2", "2.2->1.3", "3.1->3.1"}));
        QVERIFY(carried.store["0"]["1.2"]["reviewer"] == "jk");
        // A carried point is the same point under a new id: its key stays, its old id is kept beside.
        QVERIFY(carried.store["0"]["1.2"]["key"] == "k-second");
        QVERIFY(carried.store["0"]["1.2"]["previous_id"] == "2.1");
        QCOMPARE(CommentStore::internal(carried.store["0"]["1.3"]), QString("first"));
        // Every page of the new revision has its page object.
        QCOMPARE(carried.store.size(), size_t(3));
    }

    // A point between two lines of the same wording lands on the one with the same neighbours, and a
    // removed line is not taken for a like one that is still there.
    void repeated_and_like_lines_are_told_apart() {
        QTemporaryDir dir;
        Pages old_pages = rev_a();
        old_pages[0].push_back({"Material certificates to EN 10204 type 3.1", 72, 200, 11});
        old_pages[2].push_back({"Material certificates to EN 10204 type 3.1", 72, 200, 11});
        old_pages[2].push_back({"The casing is cast in duplex stainless steel grade 4A", 72, 214, 11});
        Pages new_pages = old_pages;
        new_pages.insert(new_pages.begin(), clause_page("1 Revision history", {"Rev B"}));
        new_pages[3].pop_back();  // the grade 4A line is gone; a like line on page 1 stays
        const Revisions r = open_revisions(dir.path(), old_pages, new_pages);
        Json store = CommentStore::with_empty_pages(3).json();
        store["2"]["3.1"] = record_at(point_on(old_pages[2][6]), "certificates");
        store["2"]["3.2"] = record_at(point_on(old_pages[2][7]), "grade");
        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf");
        QCOMPARE(carried.points[0].new_page, 3);
        QCOMPARE(int(carried.points[0].state), int(CarryState::Carried));
        QCOMPARE(int(carried.points[1].state), int(CarryState::NotFound));
    }

    void a_point_on_a_page_without_text_is_not_found() {
        QTemporaryDir dir;
        const Pages old_pages{{}, clause_page("4.2 Seals", s.mid(5, 5))};
        const Revisions r = open_revisions(dir.path(), old_pages, old_pages);
        Json store = CommentStore::with_empty_pages(2).json();
        store["0"]["1.1"] = record_at({0.5, 0.5}, "on a scan");
        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf");
        QCOMPARE(int(carried.points[0].state), int(CarryState::NotFound));
        QCOMPARE(carried.points[0].new_id, QString("1.1"));
    }
};

QTEST_GUILESS_MAIN(CarryOverTest)
#include "carry_over_test.moc"
