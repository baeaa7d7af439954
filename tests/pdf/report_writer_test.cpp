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
        QVERIFY(qAbs(line->origin.x() - 70.866) < 0.01);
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

    void string_beyond_the_last_page_is_refused() {
        ReportPdf report;
        report.page_count = 1;
        report.strings = {{1, StandardFont::Helvetica, 10, 70, 500, "lost"}};
        QVERIFY_THROWS_EXCEPTION(PdfError, write_report_pdf(report));
    }
};

QTEST_GUILESS_MAIN(ReportWriterTest)
#include "report_writer_test.moc"
