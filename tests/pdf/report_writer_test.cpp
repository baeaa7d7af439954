#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf/report_writer.h"
#include "pdf_readback.h"

using namespace tallimar;
using namespace tallimar::pdf;
using tallimar::test::read_pdf;

namespace {

QString write_to(const QTemporaryDir& dir, const ReportPdf& report) {
    const QString path = dir.filePath("report.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(write_report_pdf(report)) < 0) return {};
    return path;
}

const test::TextLine* find_line(const test::PdfSummary& pdf, const QString& text) {
    for (const auto& line : pdf.lines)
        if (line.text == text) return &line;
    return nullptr;
}

// One remark per script as engineers type them, each on its own line of one report.
const std::vector<std::pair<QString, QString>>& script_samples() {
    static const std::vector<std::pair<QString, QString>> samples = {
        {"greek",
         "Έλεγχος πίεσης "
         "φλάντζας"},
        {"cyrillic",
         "Проверить давле"
         "ние фланца"},
        {"polish", "Sprawdzić łączność źródła Żółw"},
        {"turkish", "Basınç değeri şartname İzmir ĞŞ"},
        {"czech", "Zkontrolujte těsnění čerpadla říčů"},
        {"arabic", "تحقق من ضغط الشفة"},
        {"hebrew", "בדוק את לחץ האוגן"},
        {"chinese", "请确认法兰的公称压力"},
        {"japanese",
         "フランジの圧力を確認してくだ"
         "さい"},
        {"korean", "플랜지 압력을 확인하십시오"},
        {"symbols", "≥ 16 bar ± 0,5 Ø250 20 °C 5 µm 3 m² 2 ‰ 50 Ω"},
    };
    return samples;
}

ReportPdf every_script_report() {
    ReportPdf report;
    double y = 780;
    for (const auto& [name, text] : script_samples()) {
        report.strings.push_back({0, StandardFont::Helvetica, 11, 70, y, text});
        y -= 30;
    }
    return report;
}

// A poppler tool's standard output; the tools come with the install script.
QString poppler(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return "failed: " + tool + ' ' + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdftotext wraps lines of a page it finds mostly right-to-left in embedding marks (U+202A-U+202E),
// which say how to show the text, not what it is.
QString without_direction_marks(QString text) { return text.remove(QRegularExpression("[\u202a-\u202e]")); }

}  // namespace

class ReportWriterTest : public QObject {
    Q_OBJECT

private slots:
    // Every string where it was placed, on the page it was placed, with the document information.
    void strings_pages_and_information() {
        QTemporaryDir dir;
        ReportPdf report;
        report.title = "Review: pump (spec).pdf";
        report.page_count = 2;
        report.strings = {
            {0, StandardFont::HelveticaBold, 16, 56.693, 785.197, "Review: pump (spec).pdf"},
            {0, StandardFont::Helvetica, 12, 56.693, 756.850, "Date: 2024-05-01"},
            {0, StandardFont::HelveticaOblique, 10, 70.866, 60.0, "Internal Remarks:"},
            {1, StandardFont::Helvetica, 10, 70.866, 785.197, "a \\ b ) ( c \u00fc\u20ac\u2013"},
        };
        const auto pdf = read_pdf(write_to(dir, report));
        QCOMPARE(pdf.page_count, 2);
        for (const QSizeF& size : pdf.page_sizes) {
            QVERIFY(qAbs(size.width() - 595.276) < 0.01);
            QVERIFY(qAbs(size.height() - 841.89) < 0.01);
        }
        QCOMPARE(pdf.title, report.title);
        QCOMPARE(pdf.producer, QString("Tallimar E 2.02"));
        for (const PageString& string : report.strings) {
            const auto* line = find_line(pdf, string.text);
            QVERIFY2(line, qPrintable(string.text));
            QCOMPARE(line->page, string.page);
            QVERIFY(qAbs(line->origin.x() - string.x) < 0.01);
            QVERIFY(qAbs(841.89 - line->origin.y() - string.y) < 0.01);
            QCOMPARE(line->size, string.size);
        }
    }

    // Western text stays in the three standard fonts, unembedded and WinAnsi-encoded.
    void latin_text_uses_standard_fonts() {
        QTemporaryDir dir;
        ReportPdf report;
        report.strings = {{0, StandardFont::Helvetica, 10, 50, 700, "Druckstufe pr\u00fcfen"},
                          {0, StandardFont::HelveticaBold, 10, 50, 680, "Point 1.1:"},
                          {0, StandardFont::HelveticaOblique, 10, 50, 660, "Internal Remarks:"}};
        const auto pdf = read_pdf(write_to(dir, report));
        QStringList names;
        for (const auto& font : pdf.fonts) {
            QCOMPARE(font.subtype, QString("Type1"));
            QCOMPARE(font.encoding, QString("WinAnsiEncoding"));
            QVERIFY(!font.embedded);
            names << font.base_font;
        }
        names.sort();
        QCOMPARE(names, QStringList({"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"}));
    }

    // Scripts that WinAnsi cannot show are drawn in an embedded Unicode font at the same place and
    // stay readable as text; the Latin strings beside them keep their standard fonts.
    void other_scripts_are_embedded_and_extractable_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("cyrillic") << QString(
            "\u041f\u0440\u043e\u0432\u0435\u0440\u0438\u0442\u044c "
            "\u0434\u0430\u0432\u043b\u0435\u043d\u0438\u0435");
        QTest::newRow("greek and polish") << QString("\u03a0\u03af\u03b5\u03c3\u03b7 \u0142\u0105cze");
        QTest::newRow("georgian beside latin")
            << QString("\u10e5\u10d0\u10e0\u10d7\u10e3\u10da\u10d8 (Georgian) \u10e5\u10d0");
        // Lam and alef join into one glyph that stands for both.
        QTest::newRow("arabic with lam-alef") << QString("\u063a\u0644\u0627\u0641 \u0644\u0623\u0646");
        QTest::newRow("hebrew with a number") << QString("\u05dc\u05d7\u05e5 16 \u05d1\u05e8");
    }
    void other_scripts_are_embedded_and_extractable() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        ReportPdf report;
        report.strings = {{0, StandardFont::Helvetica, 10, 70.866, 600, text},
                          {0, StandardFont::HelveticaBold, 12, 56.693, 620, "Point 1.1:"}};
        const auto pdf = read_pdf(write_to(dir, report));
        const auto* line = find_line(pdf, text);
        QVERIFY(line);
        // A right-to-left line starts with its rightmost glyph: where it stands is its left edge.
        QVERIFY(qAbs(line->bounds.left() - 70.866) < 0.05);
        QVERIFY(qAbs(841.89 - line->origin.y() - 600) < 0.01);
        bool embedded = false, standard_bold = false;
        for (const auto& font : pdf.fonts) {
            if (font.subtype == "Type0" && font.embedded) embedded = true;
            if (font.base_font == "Helvetica-Bold" && !font.embedded) standard_bold = true;
        }
        QVERIFY(embedded);
        QVERIFY(standard_bold);
    }

    void cjk_text_is_extractable() {
        QTemporaryDir dir;
        const QString text = QString("\u538b\u529b\u68c0\u67e5");
        ReportPdf report;
        report.strings = {{0, StandardFont::Helvetica, 10, 70, 500, text}};
        const auto pdf = read_pdf(write_to(dir, report));
        QVERIFY(find_line(pdf, text));
    }

    // The measure that lines are wrapped by is what drawing advances: in the standard fonts, in the
    // embedded ones for other scripts, and across runs of several fonts in one string.
    void text_width_is_the_drawn_advance_data() {
        QTest::addColumn<int>("font");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("winansi") << int(StandardFont::Helvetica) << 10.0 << QString("Flange (PN16) ü€");
        QTest::newRow("winansi bold") << int(StandardFont::HelveticaBold) << 12.0 << QString("Point 12.3:");
        QTest::newRow("cyrillic") << int(StandardFont::Helvetica) << 10.0 << QString("Проверить да");
        QTest::newRow("greek bold") << int(StandardFont::HelveticaBold) << 16.0 << QString("Έργο (Ελλάδα)");
        QTest::newRow("georgian beside latin")
            << int(StandardFont::HelveticaOblique) << 10.0 << QString("ქართ (Georgian) ab");
        QTest::newRow("cjk") << int(StandardFont::Helvetica) << 10.0 << QString("压力检查");
        QTest::newRow("japanese bold") << int(StandardFont::HelveticaBold) << 12.0 << QString("圧力を確認");
        QTest::newRow("arabic, joined") << int(StandardFont::Helvetica) << 10.0 << QString("ضغط الشفة");
        QTest::newRow("hebrew beside latin")
            << int(StandardFont::HelveticaOblique) << 10.0 << QString("Check לחץ 16 bar");
    }
    void text_width_is_the_drawn_advance() {
        QFETCH(int, font);
        QFETCH(double, size);
        QFETCH(QString, text);
        QTemporaryDir dir;
        ReportPdf report;
        report.strings = {{0, StandardFont(font), size, 70, 500, text}};
        const auto pdf = read_pdf(write_to(dir, report));
        const auto* line = find_line(pdf, text);
        QVERIFY(line);
        const double width = text_width(StandardFont(font), size, text);
        QVERIFY2(qAbs(line->bounds.right() - 70 - width) < 0.01,
                 qPrintable(QString("drawn %1, measured %2").arg(line->bounds.right() - 70).arg(width)));
    }

    // Helvetica's own metrics for WinAnsi text; control characters are not drawn and take no room.
    void text_width_of_standard_text() {
        QCOMPARE(qRound(text_width(StandardFont::Helvetica, 10, "Hello") * 1000), 22780);
        QCOMPARE(qRound(text_width(StandardFont::HelveticaBold, 10, "Hello") * 1000), 24450);
        QCOMPARE(text_width(StandardFont::Helvetica, 10, "a\tb\r"),
                 text_width(StandardFont::Helvetica, 10, "ab"));
        QCOMPARE(text_width(StandardFont::Helvetica, 10, ""), 0.0);
    }

    // Every script reaches both MuPDF and poppler as the same characters in logical order; every
    // embedded font is a subset, and only the standard fonts are left out.
    void every_script_reads_back() {
        QTemporaryDir dir;
        const QString path = write_to(dir, every_script_report());
        const auto pdf = read_pdf(path);
        for (const auto& [name, text] : script_samples()) QVERIFY2(find_line(pdf, text), qPrintable(name));

        const QStringList poppler_lines =
            without_direction_marks(poppler("pdftotext", {path, "-"})).split('\n');
        for (const auto& [name, text] : script_samples())
            QVERIFY2(poppler_lines.contains(text), qPrintable(name + ": " + poppler_lines.join(" | ")));

        const QStringList fonts = poppler("pdffonts", {path}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(fonts.size() >= 4, qPrintable(fonts.join('\n')));
        for (const QString& row : fonts) {
            const QStringList cells = row.split(' ', Qt::SkipEmptyParts);
            const QStringList flags = cells.mid(cells.size() - 5, 3);  // emb sub uni
            if (flags[0] == "no") {
                QVERIFY2(cells[0] == "Helvetica", qPrintable(row));
                continue;
            }
            QVERIFY2(QRegularExpression("^[A-Z]{6}\\+\\S+$").match(cells[0]).hasMatch(), qPrintable(row));
            QCOMPARE(flags, QStringList({"yes", "yes", "yes"}));
        }
    }

    // Right-to-left words stand in visual order on the line; the left-to-right text and numbers
    // around them keep theirs, and the text comes back in logical order.
    void right_to_left_in_visual_order() {
        const QString hebrew = "לחץ";  // the first letter is drawn rightmost
        const QString text = "PN16 " + hebrew + " mm";
        QTemporaryDir dir;
        ReportPdf report;
        report.strings = {{0, StandardFont::Helvetica, 20, 70, 500, text},
                          {0, StandardFont::Helvetica, 20, 70, 400, QString(hebrew[0])}};
        const QString path = write_to(dir, report);
        const auto pdf = read_pdf(path);
        const auto* line = find_line(pdf, text);
        QVERIFY(line);
        const auto* first = find_line(pdf, QString(hebrew[0]));
        QVERIFY(first);
        // The first letter alone, moved to where it stands in the line: its ink lies at the right
        // end of the Hebrew word, after "PN16 " and the two other letters.
        const double word_start = 70 + text_width(StandardFont::Helvetica, 20, "PN16 ");
        const double word_width = text_width(StandardFont::Helvetica, 20, hebrew);
        const double first_width = text_width(StandardFont::Helvetica, 20, QString(hebrew[0]));
        const QImage image = test::render_pdf_page(path, 0);
        auto ink_columns = [&image](double baseline_y, double from, double to) {
            int dark = 0;
            for (int x = int(from); x < int(to); ++x)
                for (int y = int(841.89 - baseline_y - 14); y < int(841.89 - baseline_y); ++y)
                    if (qGray(image.pixel(x, y)) < 128) {
                        ++dark;
                        break;
                    }
            return dark;
        };
        QVERIFY(ink_columns(500, word_start + word_width - first_width + 1, word_start + word_width - 1) > 3);
        QVERIFY(ink_columns(400, 71, 70 + first_width - 1) > 3);
        // poppler rebuilds the logical order from the glyphs' places; it keeps the characters' order
        // but may move a blank at a change of direction.
        QCOMPARE(without_direction_marks(poppler("pdftotext", {path, "-"}).split('\n').first()).remove(' '),
                 QString(text).remove(' '));
    }

    // A character that no installed font has is drawn as a box in its place, takes room, and is
    // logged with its code point.
    void missing_characters_show_as_a_box() {
        const QString text = QString("Ventil ") + QString::fromUcs4(U"\U0010FFFD") + " ok";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("U\\+10FFFD"));
        QTemporaryDir dir;
        ReportPdf report;
        report.strings = {{0, StandardFont::Helvetica, 40, 70, 500, text}};
        const QString path = write_to(dir, report);
        const double before = text_width(StandardFont::Helvetica, 40, "Ventil ");
        const double with_box = text_width(StandardFont::Helvetica, 40, text);
        QVERIFY(with_box > text_width(StandardFont::Helvetica, 40, "Ventil  ok") + 10);
        QVERIFY(find_line(read_pdf(path), "Ventil \ufffd ok"));
        const QImage image = test::render_pdf_page(path, 0);
        int dark = 0;
        const double box_end = with_box - text_width(StandardFont::Helvetica, 40, " ok");
        for (int x = int(70 + before) + 1; x < int(70 + box_end); ++x)
            for (int y = int(841.89 - 500 - 35); y < int(841.89 - 500 + 4); ++y)
                dark += qGray(image.pixel(x, y)) < 160;
        QVERIFY2(dark > 60, qPrintable(QString::number(dark)));
    }

    // Blanks, digits and signs after CJK text are drawn in the Helvetica-like font, not in
    // the CJK font's own designs; ideographic punctuation stays in the CJK font.
    void latin_after_cjk_keeps_its_font() {
        QTemporaryDir dir;
        ReportPdf report;
        const QString text = "\u5bc6\u5c01\u4ef6\u3002 \u2265 16";
        report.strings = {{0, StandardFont::Helvetica, 10, 70, 500, text}};
        const auto pdf = read_pdf(write_to(dir, report));
        QVERIFY(find_line(pdf, text));
        QStringList names;
        for (const auto& font : pdf.fonts) names << font.base_font.mid(7);
        names.sort();
        QCOMPARE(names, QStringList({"LiberationSans", "NotoSansCJKsc-Regular"}));
    }

    // The CJK line is drawn in poppler too (its readers once showed nothing there).
    void cjk_is_drawn_by_poppler() {
        QTemporaryDir dir;
        const QString path = write_to(dir, every_script_report());
        const QString prefix = dir.filePath("page");
        QVERIFY(!poppler("pdftoppm", {"-r", "72", "-gray", "-png", "-singlefile", path, prefix})
                     .startsWith("failed"));
        const QImage image(prefix + ".png");
        QVERIFY(!image.isNull());
        double y = 780;
        for (const auto& [name, text] : script_samples()) {
            const double width = text_width(StandardFont::Helvetica, 11, text);
            int dark = 0;
            for (int x = 70; x < int(70 + width); ++x)
                for (int row = int(841.89 - y - 10); row < int(841.89 - y + 2); ++row)
                    dark += qGray(image.pixel(x, row)) < 128;
            QVERIFY2(dark > int(width), qPrintable(name + ": " + QString::number(dark)));
            y -= 30;
        }
    }

    void string_beyond_the_last_page_is_refused() {
        ReportPdf report;
        report.page_count = 1;
        report.strings = {{1, StandardFont::Helvetica, 10, 70, 500, "lost"}};
        QVERIFY_THROWS_EXCEPTION(PdfError, write_report_pdf(report));
    }
};

QTEST_GUILESS_MAIN(ReportWriterTest)
#include "report_writer_test.moc"
