#include <QTest>

#include "layout_table.h"
#include "reports/report_layout.h"

using namespace tallimar;
using tallimar::test::layout_rows;

namespace {

// One unit per character (a code point, so a surrogate pair counts once).
double characters(const QString& text) { return double(text.toUcs4().size()); }

// Every character 14 points wide: 33 characters fit in the 165 mm from x 25 mm to the right margin,
// 34 in the 170 mm from x 20 mm.
double fourteen_points(pdf::StandardFont, double, const QString& text) { return 14.0 * characters(text); }

constexpr double points_per_mm = pdf::points_per_cm / 10.0;

}  // namespace

class ReportLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void wrap_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits, blanks and all") << "  ab cd  " << 9.0 << QStringList{"  ab cd  "};
        QTest::newRow("empty") << "" << 3.0 << QStringList{""};
        QTest::newRow("at blanks") << "aaa bbb ccc dd" << 7.0 << QStringList{"aaa bbb", "ccc dd"};
        QTest::newRow("blanks at a break dropped") << "aaa     bbb  " << 5.0 << QStringList{"aaa", "bbb"};
        QTest::newRow("indentation stays on the first line")
            << "    aa bb cc" << 8.0 << QStringList{"    aa", "bb cc"};
        QTest::newRow("word wider than a line") << "abcdefghij" << 4.0 << QStringList{"abcd", "efgh", "ij"};
        QTest::newRow("long word after a short one")
            << "ab cdefghijk l" << 4.0 << QStringList{"ab", "cdef", "ghij", "k l"};
        QTest::newRow("indentation before a long word")
            << "   abcdefg" << 5.0 << QStringList{"   ab", "cdefg"};
        QTest::newRow("after a hyphen") << "well-known value" << 11.0 << QStringList{"well-known", "value"};
        QTest::newRow("ideographs break anywhere")
            << "\u538b\u529b\u68c0\u67e5\u538b\u529b\u68c0" << 3.0
            << QStringList{"\u538b\u529b\u68c0", "\u67e5\u538b\u529b", "\u68c0"};
        QTest::newRow("surrogate pairs stay whole")
            << "\U0001D400\U0001D401\U0001D402" << 2.0 << QStringList{"\U0001D400\U0001D401", "\U0001D402"};
        QTest::newRow("accents stay on their letter")
            << "e\u0301e\u0301e\u0301" << 3.0 << QStringList{"e\u0301", "e\u0301", "e\u0301"};
        QTest::newRow("narrower than one character") << "abc" << 0.5 << QStringList{"a", "b", "c"};
    }
    void wrap_text() {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QStringList, lines);
        QCOMPARE(tallimar::wrap_text(text, width, characters), lines);
    }

    // Further lines follow at the rule's distance and break the page by its threshold (a line at
    // exactly the threshold stays); the running position is left at the last line.
    void wrapped_lines_follow_their_rule() {
        RunningLayout layout(fourteen_points);
        const QString long_line = QString("word ").repeated(10) + QString(40, 'x');
        layout.move_down(238);
        layout.place(pdf::StandardFont::HelveticaBold, 12, 20, long_line, {6, 30});
        layout.move_down(243);
        layout.place(pdf::StandardFont::Helvetica, 10, 25, long_line, {4, 20});
        QCOMPARE(layout_rows({layout.page_count(), layout.strings()}),
                 QStringList({
                     "0 B 12 20 39 word word word word word word word",
                     "0 B 12 20 33 word word word",
                     "1 B 12 20 277 " + QString(34, 'x'),
                     "1 B 12 20 271 " + QString(6, 'x'),
                     "1 R 10 25 28 word word word word word word",
                     "1 R 10 25 24 word word word word",
                     "1 R 10 25 20 " + QString(33, 'x'),
                     "2 R 10 25 277 " + QString(7, 'x'),
                 }));
        QCOMPARE(layout.y_mm(), 277);
        QCOMPARE(layout.page_count(), 3);
    }

    // Footers come after the layout, one pair per page: the date at the left margin, "Page x of y"
    // ending at the right one, both at 0.8 cm; the layout's own strings are unchanged.
    void footers_on_every_page() {
        const ReportLayout layout{3,
                                  {{0, pdf::StandardFont::HelveticaBold, 16, 20, 277, "Title"},
                                   {2, pdf::StandardFont::Helvetica, 10, 25, 14, "last"}}};
        const pdf::ReportPdf report = to_report_pdf(layout, "Title", QDate(2026, 12, 16), fourteen_points);
        QCOMPARE(report.page_count, 3);
        QCOMPARE(report.strings.size(), size_t(2 + 3 * 2));
        QCOMPARE(report.strings[1].text, QString("last"));
        QCOMPARE(report.strings[1].y, 14 * points_per_mm);
        for (int page = 0; page < 3; ++page) {
            const pdf::PageString& date = report.strings[2 + 2 * page];
            const pdf::PageString& number = report.strings[3 + 2 * page];
            QCOMPARE(date.text, QString("Generated 2026-12-16"));
            QCOMPARE(number.text, QString("Page %1 of 3").arg(page + 1));
            for (const pdf::PageString* footer : {&date, &number}) {
                QCOMPARE(footer->page, page);
                QCOMPARE(footer->font, pdf::StandardFont::Helvetica);
                QCOMPARE(footer->size, 8.0);
                QCOMPARE(footer->y, 8 * points_per_mm);
            }
            QCOMPARE(date.x, 20 * points_per_mm);
            QCOMPARE(number.x + 14.0 * number.text.size(), 190 * points_per_mm);
        }
    }
};

QTEST_GUILESS_MAIN(ReportLayoutTest)
#include "report_layout_test.moc"
