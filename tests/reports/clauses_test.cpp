/*
 * Writes one eight-page PDF of sample clauses and checks what is read out of it at three depths:
 * the number at the start of a single line, the clauses of one laid-out page, and the clause and
 * text at a point as a whole project folder reports them. The PDF is made once before the first
 * test and shared by those that read pages, which pick them by index from 0. The order in which
 * the pages are pushed must therefore agree with turned_pages, footed_columns_page and
 * page_rotations. The last test also writes a comment file into the review folder, with one point
 * per data row.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "files/json.h"
#include "files/json_text.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "reports/clauses.h"
#include "reports/comment_matrix.h"
#include "review/naming.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A page of clauses in one column, the same on every turned page but for its section's number n.
std::vector<FixtureText> clause_page(int n, int page_number) {
    // The section number and the page label are all that vary, so one set of expectations with n
    // put in serves every turned page.
    const QString s = QString::number(n);
    // Positions are those of the upright page, also for a page that is shown turned. The points in
    // the tables further down lie 2 to 4 above the y given here, which puts them inside the line.
    return {{"PS-100 Rev A", 72, 40, 9},
            {QString("Page %1 of 9").arg(page_number), 480, 40, 9},
            {s + " Pumps", 72, 90},
            {s + ".1 The pump casing shall be", 72, 120},
            {"of cast iron and shall be", 72, 133},
            {"tested at 10 bar.", 72, 146},
            {s + ".2 Seals", 72, 180},
            {"Seals shall be of EPDM. Gaskets shall be", 72, 200},
            {"of PTFE.", 72, 213}};
}

// Where a point at (x, y) of the upright page (612 x 792, y from the top) is shown on the page
// turned clockwise by rotation, as a share of the shown page's width and height.
QPointF shown_share(QPointF p, int rotation) {
    // A quarter turn makes the shown page 792 wide and 612 high, so 90 and 270 swap the
    // coordinates as well as the divisors, while 180 only mirrors both.
    switch (rotation) {
        case 90:
            // The upright top edge becomes the right edge: (80, 86) gives ((792 - 86) / 792, 80 /
            // 612), about (0.89, 0.13).
            return {(792 - p.y()) / 792, p.x() / 612};
        case 180:
            return {(612 - p.x()) / 612, (792 - p.y()) / 792};
        case 270:
            // The upright top edge becomes the left edge: (80, 86) gives (86 / 792, (612 - 80) /
            // 612), about (0.11, 0.87).
            return {p.y() / 792, (612 - p.x()) / 612};
        default:
            return {p.x() / 612, p.y() / 792};
    }
}

// The page's lines as the text extraction gives them, and the layout of them.
PageLayout layout_of(const QString& path, int page) {
    const auto document = pdf::Document::open(path);
    std::vector<PageLine> lines;
    for (const auto& line : document->text_lines(page))
        lines.push_back({line.text, line.bounds, line.direction});
    // The page size goes along with the lines here; long_clauses_are_cut shows that a layout can
    // also be built from lines alone.
    return PageLayout(lines, document->page_size(page));
}

constexpr int turned_pages = 3;  // the first turned page: 90, then 180, 270, and an offset MediaBox
// Index of the last page, pushed after the three upright and the four turned ones. Adding a page
// before it shifts this number.
constexpr int footed_columns_page = 7;
// One entry for each page, used twice: to write the PDF and to convert the points to the shown
// page. The page with the offset MediaBox, index 6, is not turned, so its entry is 0.
const std::vector<int> page_rotations{0, 0, 0, 90, 180, 270, 0, 0};

}  // namespace

// The temporary folder is a member, so it lasts as long as the test object and the PDF stays
// readable through all the tests; it is removed with the object.
class ClausesTest : public QObject {
    Q_OBJECT

    QTemporaryDir project;

private slots:
    // Qt Test runs this slot once before the other tests, and runs none of them if it fails.
    void initTestCase() {
        QVERIFY(project.isValid());
        // The folder must exist before the last test opens its comment file there, as QFile
        // creates files but no folders.
        QDir().mkpath(QDir(project.path()).filePath(review_folder_name));
        // The first page ends with two traps. The number 2.4.1 and its title are separate texts at
        // one height and must be read as one heading; the small line "2 Latest edition applies"
        // looks like a section heading but must not become the clause that is carried to the next
        // page.
        std::vector<std::vector<FixtureText>> pages{
            {{"PS-100 Rev A", 72, 40, 9},
             {"Page 1 of 9", 480, 40, 9},
             {"1 General", 72, 90},
             {"1.1 This specification covers the supply of pumps.", 72, 120},
             {"1.2 The pumps shall deliver 40 m3/h at 6 bar and shall be", 72, 150},
             {"driven by electric motors of the same make.", 72, 163},
             {"1.3 Spares shall be listed.", 72, 190},
             {"2.4.1", 72, 230},
             {"Flanges", 120, 230},
             {"Flanges to EN 1092-1, PN 16.", 72, 250},
             {"2 Latest edition applies", 72, 700, 8}},
            // Two columns under a line across the page; clause lines of both columns side by side.
            {{"PS-100 Rev A", 72, 40, 9},
             {"Page 2 of 9", 480, 40, 9},
             {"This part sets out the electrical and the mechanical requirements in two columns.", 72, 110},
             {"2.1 Motors", 72, 140},
             {"Motors shall be rated IE3 and", 72, 160},
             {"shall carry a nameplate.", 72, 173},
             {"2.2 Cables shall be copper", 72, 200},
             {"and sheathed in LSZH.", 72, 213},
             {"4.1 Valves", 320, 140},
             {"Valves shall be of steel.", 320, 160},
             {"4.2 Cable glands", 320, 200},
             {"Glands shall be brass.", 320, 220}},
            // The clause of the right column's foot goes on at the top; numbered items, an annex.
            {{"PS-100 Rev A", 72, 40, 9},
             {"Page 3 of 9", 480, 40, 9},
             {"Glands shall be tested at the works.", 72, 90},
             {"5 Testing", 72, 120},
             {"5.1 Hydrostatic test at 1.5 x PN.", 72, 140},
             {"5.2 Valves shall be:", 72, 170},
             {"a) of steel; and", 90, 190},
             {"5.3 a) The casing shall be cast iron.", 72, 220},
             {"A.1 Spare parts", 72, 260},
             {"List all spares.", 72, 280}},
        };
        // Gives sections 7 to 10 on the pages with indices 3 to 6. The printed page label is one
        // more than the index, hence turned_pages + 1 + i.
        for (int i = 0; i < 4; ++i) pages.push_back(clause_page(7 + i, turned_pages + 1 + i));
        // Two columns whose gutter a centred footer crosses; justified lines with wide word gaps, and
        // the left column's last clause going on at the top of the right one.
        pages.push_back({{"PS-100 Rev A   Page 8 of 9", 400, 40, 9},
                         {"6 Design Conditions", 72, 90, 13},
                         {"6.1  The  pumped  medium  is  stormwater", 72, 120},
                         {"with sand up to 2 % by volume.", 72, 133},
                         {"6.2 The station is fed from a supply of", 72, 160},
                         {"50 Hz at 400 V.", 72, 173},
                         {"Voltage variations of 10 % shall", 330, 120},
                         {"not affect the station.", 330, 133},
                         {"6.3 Noise shall not exceed 75 dB(A)", 330, 160},
                         {"at one metre.", 330, 173},
                         {"6.4 Materials shall resist abrasion.", 330, 200},
                         {"Tender PS-100 - Page 8 of 9", 250, 760, 9}});
        TextPdfOptions options;
        options.rotations = page_rotations;
        // The seventh entry moves the page box of index 6 away from (0, 0). The expectations for
        // that page take no account of the shift, so positions must come out relative to the box.
        options.origins = {{}, {}, {}, {}, {}, {}, {100, 200}};
        write_text_pdf(project.path(), "spec.pdf", pages, options);
    }

    // Each row gives a line and the number expected from it; an empty number means that the line
    // starts no clause. The column names must match those fetched in clause_numbers.
    void clause_numbers_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("number");
        QTest::newRow("one level") << "4 General"
                                   << "4";
        // The dot after a single level is dropped from the number.
        QTest::newRow("one level with dot") << "7. Testing"
                                            << "7";
        QTest::newRow("two levels") << "4.2 Materials"
                                    << "4.2";
        QTest::newRow("three levels, tab") << "4.2.1\tFlanges"
                                           << "4.2.1";
        QTest::newRow("annex") << "A.1 Scope"
                               << "A.1";
        QTest::newRow("numbered item") << "4.2 a) The casing shall be cast iron."
                                       << "4.2 a)";
        // Both ways of writing an item, "a)" and "(b)", come out in the form with one closing
        // bracket.
        QTest::newRow("numbered item in brackets") << "4.2 (b) The cover"
                                                   << "4.2 b)";
        QTest::newRow("clause line") << "1.2 The pumps shall deliver 40 m3/h."
                                     << "1.2";
        // Set against "7. Testing" above: a single level followed by a whole sentence is no
        // heading, whereas "1.2 The pumps shall deliver 40 m3/h." counts, having two levels.
        QTest::newRow("one-level sentence") << "4. An array of pointers to input arguments."
                                            << "";
        QTest::newRow("page header") << "PS-100 Rev A  Page 3 of 9"
                                     << "";
        // 1.5 has the form of a two-level number, but here it is a measure.
        QTest::newRow("quantity") << "1.5 mm thick plates"
                                  << "";
        QTest::newRow("year") << "2019 Edition of the code"
                              << "";
        // A contents entry repeats a real heading; counting it would give the clause a second
        // time, on the wrong page.
        QTest::newRow("contents entry") << "4.2.1 Flanges ........ 12"
                                        << "";
        // The full number of such an item depends on the clause before it, which a single line
        // cannot show. On a page the same line becomes "5.2 a)".
        QTest::newRow("lettered item alone") << "a) of steel; and"
                                             << "";
        QTest::newRow("blank") << "  "
                               << "";
    }
    void clause_numbers() {
        QFETCH(QString, line);
        QFETCH(QString, number);
        QCOMPARE(clause_number(line), number);
    }

    // A page's clauses in reading order, for the lists of clauses: left column before right, each
    // with its own text up to the next one; the text before the first clause apart, page headers
    // left out.
    void clauses_of_a_page_data() {
        // Entry i of numbers, headings and texts belongs to the same clause. A heading leaves the
        // number out; a text keeps it and puts a line feed between a heading and the block under
        // it.
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("leading");
        // 2.1 and 4.1 stand at the same height, as do 2.2 and 4.2. Reading straight across the
        // page would mix their texts and give the order 2.1, 4.1, 2.2, 4.2.
        QTest::newRow("two columns")
            << 1 << QStringList{"2.1", "2.2", "4.1", "4.2"}
            << QStringList{"Motors", "Cables shall be copper and sheathed in LSZH.", "Valves", "Cable glands"}
            << QStringList{"2.1 Motors\nMotors shall be rated IE3 and shall carry a nameplate.",
                           "2.2 Cables shall be copper and sheathed in LSZH.",
                           "4.1 Valves\nValves shall be of steel.",
                           "4.2 Cable glands\nGlands shall be brass."}
            << "This part sets out the electrical and the mechanical requirements in two columns.";
        // The lettered item takes its number from the clause above it, 5.2, while its text stays
        // as printed. The first line continues a clause of the page before, which a single page's
        // layout cannot know, so it is leading text.
        QTest::newRow("items and an annex")
            << 2 << QStringList{"5", "5.1", "5.2", "5.2 a)", "5.3 a)", "A.1"}
            << QStringList{"Testing",       "Hydrostatic test at 1.5 x PN.",  "Valves shall be:",
                           "of steel; and", "The casing shall be cast iron.", "Spare parts"}
            << QStringList{"5 Testing",
                           "5.1 Hydrostatic test at 1.5 x PN.",
                           "5.2 Valves shall be:",
                           "a) of steel; and",
                           "5.3 a) The casing shall be cast iron.",
                           "A.1 Spare parts\nList all spares."}
            << "Glands shall be tested at the works.";
        // The footer starts at x 250 and runs over the gap before the right column at 330, yet the
        // columns must still be told apart and the footer kept out of 6.4. The double blanks of
        // the justified line shrink to one, and 6.2 takes in the top of the right column as a
        // block of its own.
        QTest::newRow("two columns, a footer across the gutter")
            << footed_columns_page << QStringList{"6", "6.1", "6.2", "6.3", "6.4"}
            << QStringList{"Design Conditions", "The pumped medium is stormwater with sand up to 2 % by…",
                           "The station is fed from a supply of 50 Hz at 400 V.",
                           "Noise shall not exceed 75 dB(A) at one metre.",
                           "Materials shall resist abrasion."}
            << QStringList{"6 Design Conditions",
                           "6.1 The pumped medium is stormwater with sand up to 2 % by volume.",
                           "6.2 The station is fed from a supply of 50 Hz at 400 V.\nVoltage variations of "
                           "10 % "
                           "shall not affect the station.",
                           "6.3 Noise shall not exceed 75 dB(A) at one metre.",
                           "6.4 Materials shall resist abrasion."}
            << "";
        // turned_pages + 2 is index 5, the page turned by 270 with section 9. The lines run up or
        // down the shown page, so their order has to follow the direction of the text.
        QTest::newRow("turned 270")
            << turned_pages + 2 << QStringList{"9", "9.1", "9.2"}
            << QStringList{"Pumps", "The pump casing shall be of cast iron and shall be…", "Seals"}
            << QStringList{"9 Pumps",
                           "9.1 The pump casing shall be of cast iron and shall be tested at 10 bar.",
                           "9.2 Seals\nSeals shall be of EPDM. Gaskets shall be of PTFE."}
            << "";
    }
    void clauses_of_a_page() {
        QFETCH(int, page);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, texts);
        QFETCH(QString, leading);
        const PageLayout layout = layout_of(QDir(project.path()).filePath("spec.pdf"), page);
        QStringList got_numbers, got_headings, got_texts;
        for (const Clause& clause : layout.clauses()) {
            got_numbers << clause.number;
            got_headings << clause.heading;
            got_texts << clause.text;
        }
        // The numbers come first because a failed QCOMPARE leaves the test: a clause missed or
        // invented is then reported as such, not as a wrong heading or text.
        QCOMPARE(got_numbers, numbers);
        QCOMPARE(got_headings, headings);
        QCOMPARE(got_texts, texts);
        QCOMPARE(layout.leading_text(), leading);
    }

    // A clause's own text and a clause line's title are cut after a word, with "…".
    void long_clauses_are_cut() {
        std::vector<PageLine> lines;
        // This line has 158 characters: 9, then 30 words of 4 with 29 blanks. It has to stay
        // longer than clause_title_limit, or there would be nothing to cut.
        lines.push_back({"3.1 Word " + QString("word ").repeated(30).trimmed(), QRectF(72, 100, 400, 12)});
        // The twenty lines follow 13 apart and 12 high and none starts with a number, so they all
        // belong to 3.1. Joined to the first line by blanks they make 1108 characters, which must
        // stay above clause_text_limit for the cut to happen.
        for (int i = 0; i < 20; ++i)
            lines.push_back({QString("line %1 ").arg(i) + QString("text ").repeated(8).trimmed(),
                             QRectF(72, 113 + 13 * i, 400, 12)});
        const PageLayout layout(lines);
        // Checked before front() is called, which needs at least one clause.
        QCOMPARE(layout.clauses().size(), size_t(1));
        const Clause& clause = layout.clauses().front();
        QVERIFY(clause.title.size() <= clause_title_limit);
        // The word before the "…" must be whole, with no blank between the two.
        QVERIFY2(clause.title.startsWith("3.1 Word word") && clause.title.endsWith(" word…"),
                 qPrintable(clause.title));
        QVERIFY(clause.text.size() <= clause_text_limit);
        QVERIFY2(clause.text.endsWith(u'…') && !clause.text.endsWith(QString(" …")), qPrintable(clause.text));
        // Wrapped lines are joined by a blank, not a line feed. The check also needs a text limit
        // with room for the first two lines, 158 + 1 + 46 = 205 characters.
        QVERIFY(clause.text.startsWith(lines[0].text + ' ' + lines[1].text));
    }

    // Through the matrix: the clause a point stands in and the text at it, for points on every kind
    // of line, page and turn. Positions are on the upright page, y from the top.
    void clause_and_text_at_a_point_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QString>("text");
        // The clause column holds the title, cut after a word, while the text at the point is
        // given in full; a wrapped clause line therefore needs two expected strings.
        const QString clause_1_2 = "1.2 The pumps shall deliver 40 m3/h at 6 bar and shall be…";
        const QString whole_1_2 =
            "1.2 The pumps shall deliver 40 m3/h at 6 bar and shall be driven by electric motors of the same "
            "make.";
        QTest::newRow("on a section heading") << 0 << QPointF(80, 86) << "1 General"
                                              << "1 General";
        QTest::newRow("a clause line is its own clause")
            << 0 << QPointF(200, 116) << "1.1 This specification covers the supply of pumps."
            << "1.1 This specification covers the supply of pumps.";
        QTest::newRow("second line of a wrapped clause line")
            << 0 << QPointF(150, 159) << clause_1_2 << whole_1_2;
        QTest::newRow("a clause line under the section heading")
            << 0 << QPointF(90, 186) << "1.3 Spares shall be listed."
            << "1.3 Spares shall be listed.";
        // The point lies in the block under the heading, so the clause is the heading, joined from
        // its two texts, and the text is the block without it.
        QTest::newRow("three levels, its number set apart") << 0 << QPointF(100, 246) << "2.4.1 Flanges"
                                                            << "Flanges to EN 1092-1, PN 16.";
        // Blank space still belongs to the clause above it; only the text is empty.
        QTest::newRow("blank under the last clause") << 0 << QPointF(300, 500) << "2.4.1 Flanges"
                                                     << "";
        // The two columns part here: the footnote is the text at the point, but the clause stays
        // the last real one above it.
        QTest::newRow("a footnote is no clause") << 0 << QPointF(90, 698) << "2.4.1 Flanges"
                                                 << "2 Latest edition applies";
        // Nothing on this page precedes the point, so the last clause of the page before is
        // carried over. The text is the right part of the header alone, without "PS-100 Rev A" at
        // the same height.
        QTest::newRow("running header, carried clause") << 1 << QPointF(500, 37) << "2.4.1 Flanges"
                                                        << "Page 2 of 9";
        QTest::newRow("line across the columns, carried clause")
            << 1 << QPointF(100, 106) << "2.4.1 Flanges"
            << "This part sets out the electrical and the mechanical requirements in two columns.";
        QTest::newRow("left column, second line of a clause")
            << 1 << QPointF(100, 209) << "2.2 Cables shall be copper and sheathed in LSZH."
            << "2.2 Cables shall be copper and sheathed in LSZH.";
        QTest::newRow("left column, under a heading")
            << 1 << QPointF(100, 169) << "2.1 Motors"
            << "Motors shall be rated IE3 and shall carry a nameplate.";
        QTest::newRow("right column, under its heading") << 1 << QPointF(340, 156) << "4.1 Valves"
                                                         << "Valves shall be of steel.";
        // Level with the second line of 2.2 in the left column; searching upwards without regard
        // to columns could pick that clause.
        QTest::newRow("right column, level with the left one's clause")
            << 1 << QPointF(340, 216) << "4.2 Cable glands"
            << "Glands shall be brass.";
        // 2.2 and 4.2 start at the same height on the page before. The one carried over is the
        // last in reading order, which is in the right column.
        QTest::newRow("top of the next page, carried from the right column")
            << 2 << QPointF(100, 86) << "4.2 Cable glands"
            << "Glands shall be tested at the works.";
        QTest::newRow("one level") << 2 << QPointF(80, 116) << "5 Testing"
                                   << "5 Testing";
        // The clause shows the number put together from 5.2 and the letter, the text shows the
        // line as printed.
        QTest::newRow("lettered item under a clause") << 2 << QPointF(100, 186) << "5.2 a) of steel; and"
                                                      << "a) of steel; and";
        QTest::newRow("numbered item") << 2 << QPointF(100, 216) << "5.3 a) The casing shall be cast iron."
                                       << "5.3 a) The casing shall be cast iron.";
        QTest::newRow("annex") << 2 << QPointF(90, 276) << "A.1 Spare parts"
                               << "List all spares.";
        // The point is level with the second line of 6.1 on the left but belongs to 6.2, the last
        // clause of the left column, which runs on here. The text joins both lines of the
        // sentence.
        QTest::newRow("footed columns: a clause goes on at the top of the right column")
            << footed_columns_page << QPointF(340, 129)
            << "6.2 The station is fed from a supply of 50 Hz at 400 V."
            << "Voltage variations of 10 % shall not affect the station.";
        QTest::newRow("footed columns: left column, a justified line")
            << footed_columns_page << QPointF(100, 129)
            << "6.1 The pumped medium is stormwater with sand up to 2 % by…"
            << "6.1 The pumped medium is stormwater with sand up to 2 % by volume.";
        QTest::newRow("footed columns: right column, second line of a clause")
            << footed_columns_page << QPointF(350, 169) << "6.3 Noise shall not exceed 75 dB(A) at one metre."
            << "6.3 Noise shall not exceed 75 dB(A) at one metre.";
        // In the order of page_rotations from index turned_pages on; the names only label the
        // rows.
        const QStringList turns{"90", "180", "270", "offset MediaBox"};
        for (int i = 0; i < 4; ++i) {
            // The section number that initTestCase gave to page turned_pages + i; the two sums
            // must change together.
            const QString n = QString::number(7 + i);
            const int page = turned_pages + i;
            QTest::addRow("%s: on the heading", qPrintable(turns[i]))
                << page << QPointF(80, 86) << n + " Pumps" << n + " Pumps";
            QTest::addRow("%s: third line of a clause line", qPrintable(turns[i]))
                << page << QPointF(90, 142) << n + ".1 The pump casing shall be of cast iron and shall be…"
                << n + ".1 The pump casing shall be of cast iron and shall be tested at 10 bar.";
            // The block's first line holds one whole sentence and the start of the next. At y 209
            // the point is in "of PTFE.", so the text is the second sentence with its beginning
            // fetched from the line above.
            QTest::addRow("%s: second sentence of a block", qPrintable(turns[i]))
                << page << QPointF(90, 209) << n + ".2 Seals"
                << "Gaskets shall be of PTFE.";
            QTest::addRow("%s: first sentence of a block", qPrintable(turns[i]))
                << page << QPointF(90, 196) << n + ".2 Seals"
                << "Seals shall be of EPDM.";
        }
    }
    void clause_and_text_at_a_point() {
        QFETCH(int, page);
        QFETCH(QPointF, at);
        QFETCH(QString, clause);
        QFETCH(QString, text);
        // Comment files store positions as shares of the page as shown, while the table gives
        // upright ones, hence the conversion by the page's own rotation.
        const QPointF share = shown_share(at, page_rotations[size_t(page)]);
        Json points = Json::object();
        // The outer key is the page index counted from 0, the inner one the id of the point.
        points[std::to_string(page)]["1"] =
            Json{{"internal", "x"}, {"response", "y"}, {"norm_x", share.x()}, {"norm_y", share.y()}};
        // The same file is overwritten for each row, so the project never holds more than the one
        // point under test.
        QFile file(QDir(project.path()).filePath(QString(review_folder_name) + "/spec_NoRef.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii)));
        // Closing flushes the buffered text to disk; the matrix reads the file by its path and
        // could otherwise find it empty.
        file.close();
        const CommentMatrix matrix = build_comment_matrix(project.path(), "", Audience::Internal);
        // A warning fails the row before the values are compared, and its text is printed as the
        // reason.
        QVERIFY2(matrix.warnings.isEmpty(), qPrintable(matrix.warnings.join('\n')));
        // Guards the access to rows[0] below, and shows that one point gives one row.
        QCOMPARE(matrix.rows.size(), size_t(1));
        QCOMPARE(matrix.rows[0].clause, clause);
        QCOMPARE(matrix.rows[0].text_at_point, text);
    }
};

// The class is declared in a .cpp file, so the code that moc generates for its Q_OBJECT has to be
// included here, after the full definition.
QTEST_MAIN(ClausesTest)
#include "clauses_test.moc"
