#include <QTemporaryDir>
#include <QTest>

#include "review/point_kind.h"
#include "review/point_thread.h"
#include "revision/carry_over.h"
#include "revision_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

const QStringList& s = spec_sentences();

// A clause of like lines, as a list of a specification has them: a removed line shares enough words
// with its reworded neighbour to pass for a changed wording of it where it stood.
Pages like_lines() {
    return {clause_page("4.1 Pumps", s.mid(0, 5)),
            clause_page("4.2 Seals", {"Mechanical seals follow the plan agreed with the buyer",
                                      "Seal faces are of silicon carbide against carbon",
                                      "Seal gland plates are of stainless steel against carbon",
                                      "Seal sleeves are of hardened stainless steel against wear",
                                      "Motors carry an increased safety rating for zone one"}),
            clause_page("4.3 Testing", s.mid(10, 5))};
}

// Takes line out of a page; the lines below it move up.
void remove_line(std::vector<FixtureText>& page, int line) {
    page.erase(page.begin() + line);
    for (size_t i = line; i < page.size(); ++i) page[i].y -= 14;
}

// A point on a line of the old pages, and where it must go.
struct PointCase {
    int old_page;
    int old_line;
    CarryState state;
    int new_page;  // the point must land on this line of the new pages (not found: the page only)
    int new_line;
    const char* new_id;
    double into = 30;  // how far into its line the point stands
};

struct Scenario {
    const char* name;
    Pages old_pages;
    Pages new_pages;
    TextPdfOptions new_options;
    std::vector<PointCase> points;  // in the order of the old file
};

std::vector<Scenario> scenarios() {
    Pages inserted{clause_page("1 Revision history", {"Rev B issued for enquiry"}),
                   clause_page("2 Open points", {"Answers to the first review are listed here"})};
    for (const auto& page : rev_a()) inserted.push_back(page);

    Pages reworded = rev_a();
    reworded[1][3].text = "Noise at one metre stays under eighty decibels";

    Pages removed = rev_a();
    remove_line(removed[1], 3);  // the noise line

    // The painting line leaves clause 4.2 for the foot of clause 4.3.
    Pages moved = rev_a();
    FixtureText painting = moved[1][2];
    moved[1].erase(moved[1].begin() + 2);
    painting.y = 300;
    moved[2].push_back(painting);

    // The seal faces line reworded and the gland plates line right below it removed.
    Pages removed_below_reworded = like_lines();
    removed_below_reworded[1][2].text = "Seal faces are of silicon carbide against silicon carbide";
    remove_line(removed_below_reworded[1], 3);

    // The gland plates line removed between the reworded faces and sleeves lines.
    Pages removed_between_reworded = like_lines();
    removed_between_reworded[1][2].text = "Seal faces are of silicon carbide against silicon carbide";
    removed_between_reworded[1][4].text = "Seal sleeves are of hardened stainless steel against fretting";
    remove_line(removed_between_reworded[1], 3);

    // The faces line goes to the foot of clause 4.3, and the gland plates line below it is removed.
    Pages moved_next_to_removed = like_lines();
    FixtureText faces = moved_next_to_removed[1][2];
    moved_next_to_removed[1].erase(moved_next_to_removed[1].begin() + 2);
    remove_line(moved_next_to_removed[1], 2);
    faces.y = 300;
    moved_next_to_removed[2].push_back(faces);

    // The sleeves line takes the place of the removed gland plates line on its page, reworded.
    Pages removed_above_reworded = like_lines();
    removed_above_reworded[1][4].text = "Seal sleeves are of hardened stainless steel against fretting";
    remove_line(removed_above_reworded[1], 3);

    return {
        {"pages inserted before", rev_a(), inserted, {}, {{1, 3, CarryState::Carried, 3, 3, "4.1"}}},
        {"a line reworded", rev_a(), reworded, {}, {{1, 3, CarryState::TextChanged, 1, 3, "2.1"}}},
        {"a line removed", rev_a(), removed, {}, {{1, 3, CarryState::NotFound, 1, -1, "2.1"}}},
        {"a line moved to another page", rev_a(), moved, {}, {{1, 2, CarryState::Carried, 2, 6, "3.1"}}},
        {"a page turned by /Rotate",
         rev_a(),
         rev_a(),
         {{}, {0, 90, 0}, false},
         {{1, 3, CarryState::Carried, 1, 3, "2.1"}}},
        {"a page turned upside down",
         rev_a(),
         rev_a(),
         {{}, {0, 180, 0}, false},
         {{2, 1, CarryState::Carried, 2, 1, "3.1"}}},
        {"text set glyph by glyph",
         rev_a(),
         rev_a(),
         {{}, {}, true},
         {{2, 4, CarryState::Carried, 2, 4, "3.1"}}},
        // The removed line's point is not found: the reworded line keeps only its own two points.
        {"a line removed below a reworded one",
         like_lines(),
         removed_below_reworded,
         {},
         {{1, 2, CarryState::TextChanged, 1, 2, "2.1"},
          {1, 2, CarryState::TextChanged, 1, 2, "2.2", 150},
          {1, 3, CarryState::NotFound, 1, -1, "2.3"}}},
        {"a line removed alone below a reworded one",
         like_lines(),
         removed_below_reworded,
         {},
         {{1, 3, CarryState::NotFound, 1, -1, "2.1"}}},
        {"a line removed between two reworded ones",
         like_lines(),
         removed_between_reworded,
         {},
         {{1, 2, CarryState::TextChanged, 1, 2, "2.1"},
          {1, 3, CarryState::NotFound, 1, -1, "2.2"},
          {1, 4, CarryState::TextChanged, 1, 3, "2.3"}}},
        {"a line removed alone between two reworded ones",
         like_lines(),
         removed_between_reworded,
         {},
         {{1, 3, CarryState::NotFound, 1, -1, "2.1"}}},
        {"a line removed above a reworded one",
         like_lines(),
         removed_above_reworded,
         {},
         {{1, 3, CarryState::NotFound, 1, -1, "2.1"}, {1, 4, CarryState::TextChanged, 1, 3, "2.2"}}},
        {"a line moved to another page next to a removed one",
         like_lines(),
         moved_next_to_removed,
         {},
         {{1, 2, CarryState::Carried, 2, 6, "3.1"},
          {1, 3, CarryState::NotFound, 1, -1, "2.1"},
          {1, 4, CarryState::Carried, 1, 2, "2.2"}}},
    };
}

// Members are destroyed in reverse order, so the texts go before the documents they were built
// from. The documents live on the heap, so moving the struct doesn't change their addresses.
struct Revisions {
    std::unique_ptr<pdf::Document> old_doc, new_doc;
    std::unique_ptr<RevisionText> old_text, new_text;
};

// The file names are fixed, so a second call with the same folder would overwrite the first pair;
// each test uses its own folder.
Revisions open_revisions(const QString& folder, const Pages& old_pages, const Pages& new_pages,
                         const TextPdfOptions& new_options = {}) {
    Revisions r;
    r.old_doc = pdf::Document::open(write_text_pdf(folder, "Rev A.pdf", old_pages));
    r.new_doc = pdf::Document::open(write_text_pdf(folder, "Rev B.pdf", new_pages, new_options));
    r.old_text = std::make_unique<RevisionText>(*r.old_doc);
    r.new_text = std::make_unique<RevisionText>(*r.new_doc);
    return r;
}

// The response is derived from the internal text, so a check can tell that both travelled
// together.
Json record_at(QPointF norm, const QString& internal) {
    return CommentStore::new_record(internal, "Response to " + internal, norm.x(), norm.y());
}

// The displayed, normalised place of a point into the line on a page of the given turn.
QPointF displayed(const FixtureText& line, int rotation, double into) {
    const QPointF own(line.x + into, line.y - 0.35 * line.size);
    const QSizeF size = rotation % 180 ? QSizeF(792, 612) : QSizeF(612, 792);
    const QPointF at = turned(own, size, rotation);
    return {at.x() / size.width(), at.y() / size.height()};
}

}  // namespace

class CarryOverTest : public QObject {
    Q_OBJECT

private slots:
    // Only the index goes through Qt's data table, and the test looks the scenario up again from
    // it.
    void each_point_lands_on_its_text_data() {
        QTest::addColumn<int>("index");
        const auto all = scenarios();
        for (int i = 0; i < int(all.size()); ++i) QTest::newRow(all[i].name) << i;
    }

    void each_point_lands_on_its_text() {
        QFETCH(int, index);
        const Scenario scenario = scenarios()[index];
        QTemporaryDir dir;
        const Revisions r =
            open_revisions(dir.path(), scenario.old_pages, scenario.new_pages, scenario.new_options);
        Json store = CommentStore::with_empty_pages(3).json();
        for (size_t i = 0; i < scenario.points.size(); ++i) {
            const PointCase& point = scenario.points[i];
            const FixtureText& old_line = scenario.old_pages[point.old_page][point.old_line];
            const QString remark = QString("remark %1").arg(i + 1);
            Json record = record_at(point_on(old_line, point.into), remark);
            // Every point was answered in the round before: Accepted, with the customer's words.
            record[status_key::status] = "Accepted";
            record[status_key::customer_reply] = "agreed";
            store[CommentStore::page_key(point.old_page)][QString("x.%1").arg(i + 1).toStdString()] = record;
        }

        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf", "Rev B.pdf");

        QCOMPARE(carried.points.size(), scenario.points.size());
        for (size_t i = 0; i < scenario.points.size(); ++i) {
            const PointCase& want = scenario.points[i];
            const CarriedPointOutcome& out = carried.points[i];
            const FixtureText& old_line = scenario.old_pages[want.old_page][want.old_line];
            const QString remark = QString("remark %1").arg(i + 1);
            QCOMPARE(out.old_id, QString("x.%1").arg(i + 1));
            QCOMPARE(int(out.state), int(want.state));
            QCOMPARE(out.new_page, want.new_page);
            QCOMPARE(out.new_id, QString(want.new_id));
            QCOMPARE(out.old_text, old_line.text);
            const Json& record = carried.store[CommentStore::page_key(out.new_page)][want.new_id];
            QCOMPARE(CommentStore::internal(record), remark);
            QCOMPARE(CommentStore::response(record), "Response to " + remark);
            QCOMPARE(carry_text(record, carry_key::previous_id), out.old_id);
            QCOMPARE(carry_text(record, carry_key::previous_document), QString("Rev A.pdf"));
            QCOMPARE(carry_state(record), want.state);
            QCOMPARE(is_placed(record), want.state != CarryState::NotFound);
            // A status given to the old text holds only where the text stayed; the customer's reply
            // is kept either way.
            QCOMPARE(customer_reply(record), QString("agreed"));
            if (want.state == CarryState::TextChanged) {
                QCOMPARE(int(point_status(record)), int(PointStatus::Open));
                QCOMPARE(reopened_note(record), QString("was Accepted, text changed in Rev B.pdf"));
            } else {
                QCOMPARE(int(point_status(record)), int(PointStatus::Accepted));
                QVERIFY(reopened_note(record).isEmpty());
            }
            if (want.state == CarryState::NotFound) {
                // Unplaced, it keeps the values it had.
                QCOMPARE(CommentStore::norm_x(record), point_on(old_line, want.into).x());
                QVERIFY(!record.contains(carry_key::new_text));
                continue;
            }
            const FixtureText& new_line = scenario.new_pages[want.new_page][want.new_line];
            const int rotation =
                scenario.new_options.rotations.empty() ? 0 : scenario.new_options.rotations[want.new_page];
            const QPointF expected = displayed(new_line, rotation, want.into);
            const QSizeF size = rotation % 180 ? QSizeF(792, 612) : QSizeF(612, 792);
            // Within 2 points of the same place on the same text.
            QVERIFY2(std::abs(out.new_position.x() - expected.x()) * size.width() < 2 &&
                         std::abs(out.new_position.y() - expected.y()) * size.height() < 2,
                     qPrintable(QString("%1 at (%2, %3), expected (%4, %5)")
                                    .arg(out.old_id)
                                    .arg(out.new_position.x() * size.width())
                                    .arg(out.new_position.y() * size.height())
                                    .arg(expected.x() * size.width())
                                    .arg(expected.y() * size.height())));
            QCOMPARE(CommentStore::norm_x(record), out.new_position.x());
            if (want.state == CarryState::TextChanged) {
                QCOMPARE(out.new_text, new_line.text);
                QCOMPARE(carry_text(record, carry_key::new_text), new_line.text);
            } else {
                QVERIFY(!record.contains(carry_key::new_text));
            }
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
        store["1"]["2.1"]["compliance"] = "Deviation";
        store["1"]["2.2"] = record_at(point_on(old_pages[1][1]), "first");
        store["0"]["1.1"] = record_at(point_on(old_pages[0][2]), "zero");
        store["2"]["3.1"] = record_at(point_on(old_pages[2][5]), "third");

        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf", "Rev B.pdf");

        QStringList moves;
        for (const CarriedPointOutcome& out : carried.points) moves << out.old_id + "->" + out.new_id;
        QCOMPARE(moves, QStringList({"1.1->1.1", "2.1->1.2", "2.2->1.3", "3.1->3.1"}));
        QVERIFY(carried.store["0"]["1.2"]["reviewer"] == "jk");
        // A carried point is the same point under a new id: its key stays, its old id is kept beside.
        QVERIFY(carried.store["0"]["1.2"]["key"] == "k-second");
        QVERIFY(carried.store["0"]["1.2"]["previous_id"] == "2.1");
        QCOMPARE(int(point_kind(carried.store["0"]["1.2"])), int(PointKind::Deviation));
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
        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf", "Rev B.pdf");
        QCOMPARE(carried.points[0].new_page, 3);
        QCOMPARE(int(carried.points[0].state), int(CarryState::Carried));
        QCOMPARE(int(carried.points[1].state), int(CarryState::NotFound));
    }

    // A point not found in the carry before is looked for again by the text it stood on then.
    void a_point_not_found_before_is_looked_for_again_data() {
        QTest::addColumn<QString>("line_text");  // what page 2's fourth line says in the next revision
        QTest::addColumn<int>("state");
        QTest::newRow("its text is back") << s[7] << int(CarryState::Carried);
        QTest::newRow("its text is back reworded")
            << "Noise at one metre stays under eighty decibels" << int(CarryState::TextChanged);
        QTest::newRow("its text is still gone")
            << "Guards cover every rotating part of the skid" << int(CarryState::NotFound);
    }

    void a_point_not_found_before_is_looked_for_again() {
        QFETCH(QString, line_text);
        QFETCH(int, state);
        QTemporaryDir dir;
        // The noise line was gone in the revision the point was last carried to.
        Pages old_pages = rev_a();
        remove_line(old_pages[1], 3);
        Pages new_pages = rev_a();
        new_pages[1][3].text = line_text;
        const Revisions r = open_revisions(dir.path(), old_pages, new_pages);
        Json store = CommentStore::with_empty_pages(3).json();
        const QPointF kept = point_on(rev_a()[1][3]);
        Json record = record_at(kept, "noise");
        record[carry_key::state] = "not found";
        record[carry_key::previous_text] = s[7].toStdString();
        store["1"]["2.1"] = record;
        // A point on the line above is carried as it was, and keeps its line to itself.
        store["1"]["2.2"] = record_at(point_on(old_pages[1][2]), "painting");

        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev B.pdf", "Rev C.pdf");

        QCOMPARE(carried.points.size(), size_t(2));
        const CarriedPointOutcome& out = carried.points[0];
        QCOMPARE(int(out.state), state);
        QCOMPARE(out.new_page, 1);
        QCOMPARE(out.old_text, s[7]);
        const Json& moved = carried.store["1"]["2.1"];
        QCOMPARE(carry_text(moved, carry_key::previous_text), s[7]);
        QCOMPARE(CommentStore::internal(moved), QString("noise"));
        QCOMPARE(int(carried.points[1].state), int(CarryState::Carried));
        QCOMPARE(carried.points[1].new_page, 1);
        if (state == int(CarryState::NotFound)) {
            QCOMPARE(CommentStore::norm_y(moved), kept.y());
            return;
        }
        // On the line, where it was kept.
        const QPointF expected = displayed(new_pages[1][3], 0, 30);
        QVERIFY(std::abs(out.new_position.x() - expected.x()) * 612 < 2);
        QVERIFY(std::abs(out.new_position.y() - expected.y()) * 792 < 2);
        QCOMPARE(carry_text(moved, carry_key::new_text),
                 state == int(CarryState::TextChanged) ? line_text : QString());
    }

    // The comment dialog's header line at the top of a response names the point's document, page
    // and id: it is rewritten to the new ones, unless the reviewer changed it.
    void a_response_header_follows_its_point_data() {
        QTest::addColumn<QString>("old_id");  // 2.1 lands on page 4 as 4.1; 2.2 is not found there, 4.2
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("expected");
        QTest::newRow("carried") << "2.1"
                                 << "Rev A.pdf - Page 2 - Point 2.1 :\n\nSeals to plan 53B"
                                 << "Rev B.pdf - Page 4 - Point 4.1 :\n\nSeals to plan 53B";
        QTest::newRow("the header alone") << "2.1"
                                          << "Rev A.pdf - Page 2 - Point 2.1 :"
                                          << "Rev B.pdf - Page 4 - Point 4.1 :";
        QTest::newRow("the dialog's untouched text") << "2.1"
                                                     << "Rev A.pdf - Page 2 - Point 2.1 :\n\n"
                                                     << "Rev B.pdf - Page 4 - Point 4.1 :\n\n";
        QTest::newRow("Windows line ends") << "2.1"
                                           << "Rev A.pdf - Page 2 - Point 2.1 :\r\nAgreed"
                                           << "Rev B.pdf - Page 4 - Point 4.1 :\r\nAgreed";
        QTest::newRow("renumbered, not found") << "2.2"
                                               << "Rev A.pdf - Page 2 - Point 2.2 :\n\nNoted"
                                               << "Rev B.pdf - Page 4 - Point 4.2 :\n\nNoted";
        QTest::newRow("header changed on its line") << "2.1"
                                                    << "Rev A.pdf - Page 2 - Point 2.1 : seals\n\nAgreed"
                                                    << "Rev A.pdf - Page 2 - Point 2.1 : seals\n\nAgreed";
        QTest::newRow("header of another point") << "2.1"
                                                 << "Rev A.pdf - Page 2 - Point 2.2 :\n\nAs 2.2"
                                                 << "Rev A.pdf - Page 2 - Point 2.2 :\n\nAs 2.2";
        QTest::newRow("another document named") << "2.1"
                                                << "Rev 0.pdf - Page 2 - Point 2.1 :\n\nAgreed"
                                                << "Rev 0.pdf - Page 2 - Point 2.1 :\n\nAgreed";
        QTest::newRow("header not leading") << "2.1"
                                            << "Agreed\nRev A.pdf - Page 2 - Point 2.1 :"
                                            << "Agreed\nRev A.pdf - Page 2 - Point 2.1 :";
        QTest::newRow("header behind a blank") << "2.1"
                                               << " Rev A.pdf - Page 2 - Point 2.1 :\n\nAgreed"
                                               << " Rev A.pdf - Page 2 - Point 2.1 :\n\nAgreed";
        QTest::newRow("no header") << "2.1"
                                   << "Agreed"
                                   << "Agreed";
    }

    void a_response_header_follows_its_point() {
        QFETCH(QString, old_id);
        QFETCH(QString, response);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const Pages old_pages = rev_a();
        // Two pages in front, and the noise line of clause 4.2 removed.
        Pages new_pages{clause_page("1 Revision history", {"Rev B issued for enquiry"}),
                        clause_page("2 Open points", {"Answers to the first review are listed here"})};
        for (const auto& page : rev_a()) new_pages.push_back(page);
        remove_line(new_pages[3], 3);
        const Revisions r = open_revisions(dir.path(), old_pages, new_pages);
        Json store = CommentStore::with_empty_pages(3).json();
        store["1"]["2.1"] = record_at(point_on(old_pages[1][1]), "casing");
        store["1"]["2.2"] = record_at(point_on(old_pages[1][3]), "noise");
        store["1"][old_id.toStdString()]["response"] = response.toStdString();

        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf", "Rev B.pdf");

        QCOMPARE(carried.points.size(), size_t(2));
        const CarriedPointOutcome& out = carried.points[old_id == "2.1" ? 0 : 1];
        QCOMPARE(out.new_page, 3);
        QCOMPARE(CommentStore::response(carried.store["3"][out.new_id.toStdString()]), expected);
        // The other point's response has no header and stays as it was.
        const CarriedPointOutcome& other = carried.points[old_id == "2.1" ? 1 : 0];
        QCOMPARE(CommentStore::response(carried.store["3"][other.new_id.toStdString()]),
                 "Response to " + CommentStore::internal(carried.store["3"][other.new_id.toStdString()]));
    }

    void a_point_on_a_page_without_text_is_not_found() {
        QTemporaryDir dir;
        const Pages old_pages{{}, clause_page("4.2 Seals", s.mid(5, 5))};
        const Revisions r = open_revisions(dir.path(), old_pages, old_pages);
        Json store = CommentStore::with_empty_pages(2).json();
        store["0"]["1.1"] = record_at({0.5, 0.5}, "on a scan");
        const CarryOver carried = carry_over(*r.old_text, *r.new_text, store, "Rev A.pdf", "Rev B.pdf");
        QCOMPARE(int(carried.points[0].state), int(CarryState::NotFound));
        QCOMPARE(carried.points[0].new_id, QString("1.1"));
    }
};

// No widgets are used, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(CarryOverTest)
#include "carry_over_test.moc"
