#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "pdf/report_writer.h"
#include "pdf_readback.h"
#include "reports/customer_report.h"
#include "reports/review_report.h"

using namespace tallimar;

Q_DECLARE_METATYPE(tallimar::ReportLayout)

// The report PDFs as written, read back with MuPDF: long texts wrapped inside the text area with
// every word kept in order, on the pages the layout gave them, and a footer on every page.
namespace {

constexpr double points_per_mm = pdf::points_per_cm / 10.0;
constexpr double page_height = pdf::a4_height;
const QDate generated(2026, 12, 16);

// Words joined by blanks until the text is at least length characters long; each word carries its
// number, so a lost, doubled or misplaced word shows.
QString numbered_words(const QStringList& words, int length) {
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        if (!text.isEmpty()) text += ' ';
        text += words[i % words.size()] + QString::number(i);
    }
    return text;
}

QString long_remark() {
    return numbered_words({"Flange", "rating", "PN16", "(see", "4.2)", "differs", "from", "the", "supplier's",
                           "datasheet;", "WMW-casing", "\u00d8250", "mm", "impeller", "e.g.", "DN100/150"},
                          1500);
}

QString long_word() {
    QString word;
    for (int i = 0; word.size() < 200; ++i) word += QString::number(i % 10);
    return "See " + word + " for the drawing.";
}

QString cyrillic_remark() {
    return numbered_words(
        {"\u041f\u0440\u043e\u0432\u0435\u0440\u0438\u0442\u044c",
         "\u0434\u0430\u0432\u043b\u0435\u043d\u0438\u0435", "\u0444\u043b\u0430\u043d\u0446\u0430",
         "\u043d\u0430\u0441\u043e\u0441\u0430", "\u043f\u043e", "\u0413\u041e\u0421\u0422\u0443"},
        700);
}

QString greek_project_name() {
    return numbered_words({"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03cc", "\u03ad\u03c1\u03b3\u03bf",
                           "\u03b1\u03bd\u03c4\u03bb\u03b9\u03bf\u03c3\u03c4\u03b1\u03c3\u03af\u03bf\u03c5",
                           "\u03bb\u03b9\u03bc\u03ad\u03bd\u03b1", "(\u0395\u03bb\u03bb\u03ac\u03b4\u03b1)"},
                          160);
}

// A review report whose one remark starts 3.3 cm above the bottom, so that a long one runs onto the
// next page: nineteen points with blank texts, then the remark.
ReportLayout review_with_remark(const QString& remark) {
    Json page = Json::object();
    for (int i = 1; i <= 19; ++i) page["1." + std::to_string(i)] = {{"internal", ""}, {"response", ""}};
    page["1.20"] = {{"internal", remark.toStdString()}, {"response", "Accepted."}};
    Json root = Json::object();
    root["0"] = page;
    ProjectInfo info = ProjectInfo::empty_record();
    info.set_field("Projectname", "Pump");
    return review_report_layout("pump.pdf", info, CommentStore(root), 1);
}

ReportLayout customer_with_title(const QString& project_name) {
    return customer_report_layout(project_name, {{"Pump Spec.pdf", {{"1.1", "Accepted."}}}});
}

struct Written {
    ReportLayout layout;
    test::PdfSummary pdf;
};

Written write_and_read(const ReportLayout& layout) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the report");
    file.write(pdf::write_report_pdf(to_report_pdf(layout, "Report", generated)));
    file.close();
    // To look at the reports: TALLIMAR_KEEP_REPORTS=folder keeps a copy of each, named by its test.
    if (const QString keep = qEnvironmentVariable("TALLIMAR_KEEP_REPORTS"); !keep.isEmpty()) {
        QString name = QString::fromUtf8(QTest::currentTestFunction());
        if (const char* tag = QTest::currentDataTag()) name += '_' + QString::fromUtf8(tag);
        QFile::copy(path, keep + '/' + name.replace(QRegularExpression("[^A-Za-z0-9_]"), "_") + ".pdf");
    }
    Written written{layout, test::read_pdf(path)};
    // In reading order, page by page from the top.
    std::stable_sort(written.pdf.lines.begin(), written.pdf.lines.end(), [](const auto& a, const auto& b) {
        return a.page != b.page ? a.page < b.page : a.origin.y() < b.origin.y();
    });
    return written;
}

bool is_footer(const test::TextLine& line) {
    return qAbs(page_height - line.origin.y() - 8 * points_per_mm) < 0.01;
}

QStringList words_of(const QString& text) {
    return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

QString without_blanks(const QString& text) { return words_of(text).join(QString()); }

}  // namespace

class ReportPdfTest : public QObject {
    Q_OBJECT

private slots:
    void long_texts_stay_on_the_page_data() {
        QTest::addColumn<ReportLayout>("layout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole_words");  // false where a word is wider than a line
        QTest::newRow("1,500 characters in one line")
            << review_with_remark(long_remark()) << long_remark() << true;
        QTest::newRow("a word of 200 characters") << review_with_remark(long_word()) << long_word() << false;
        QTest::newRow("cyrillic") << review_with_remark(cyrillic_remark()) << cyrillic_remark() << true;
        QTest::newRow("greek project name") << customer_with_title(greek_project_name())
                                            << customer_report_title(greek_project_name()) << true;
    }
    void long_texts_stay_on_the_page() {
        QFETCH(ReportLayout, layout);
        QFETCH(QString, text);
        QFETCH(bool, whole_words);
        const Written written = write_and_read(layout);
        QCOMPARE(written.pdf.page_count, layout.page_count);

        // Every string of the layout is drawn where the layout put it, and no line of the page,
        // wrapped or not, leaves the text area.
        int drawn = 0;
        for (const PlacedString& s : layout.strings) {
            if (s.text.isEmpty()) continue;
            ++drawn;
            const auto found =
                std::find_if(written.pdf.lines.begin(), written.pdf.lines.end(), [&](const auto& line) {
                    return line.page == s.page && qAbs(line.origin.x() - s.x_mm * points_per_mm) < 0.01 &&
                           qAbs(page_height - line.origin.y() - s.y_mm * points_per_mm) < 0.01;
                });
            QVERIFY2(found != written.pdf.lines.end(), qPrintable(s.text));
            QCOMPARE(found->text, s.text);
        }
        QCOMPARE(int(written.pdf.lines.size()), drawn + 2 * layout.page_count);
        QString page_text;
        for (const test::TextLine& line : written.pdf.lines) {
            QVERIFY2(line.bounds.left() >= 20 * points_per_mm - 0.01, qPrintable(line.text));
            QVERIFY2(line.bounds.right() <= 190 * points_per_mm + 0.01, qPrintable(line.text));
            if (!is_footer(line)) page_text += line.text + '\n';
        }

        // The text, every character in order; its words whole unless one is wider than a line.
        QVERIFY(without_blanks(page_text).contains(without_blanks(text)));
        // Lines end at blanks, or after a hyphen: "WMW-" ends one line and "casing" starts the next.
        if (whole_words)
            QVERIFY(words_of(QString(page_text).replace("-\n", "-"))
                        .join(' ')
                        .contains(words_of(text).join(' ')));
        int lines_of_text = 0;
        for (const PlacedString& s : layout.strings)
            if (!s.text.isEmpty() && without_blanks(text).contains(without_blanks(s.text))) ++lines_of_text;
        QVERIFY(lines_of_text > 1);
    }

    // Embedded fonts hold only the glyphs a report draws: a review report with one long remark in a
    // script beyond WinAnsi stays small, even for Chinese.
    void size_with_one_remark_data() {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<int>("limit");
        QTest::newRow("cyrillic") << cyrillic_remark() << 60'000;
        QTest::newRow("chinese") << QString(
                                        "\u8bf7\u786e\u8ba4\u6cd5\u5170\u7684\u516c\u79f0\u538b\u529b\u548c"
                                        "\u6cf5\u58f3\u6750\u6599"
                                        "\uff0c\u5e76\u63d0\u4f9b\u4f9b\u5e94\u5546\u7684\u6570\u636e\u8868"
                                        "\uff08\u7b2c4.2\u8282\uff09"
                                        "\u3002\u5bc6\u5c01\u4ef6\u5fc5\u987b\u7b26\u5408\u6807\u51c6\uff0c"
                                        "\u8fd0\u884c\u6e29\u5ea6"
                                        "\u4e3a80\u00b0C\u3002")
                                        .repeated(6)
                                 << 200'000;
    }
    void size_with_one_remark() {
        QFETCH(QString, remark);
        QFETCH(int, limit);
        const QByteArray bytes =
            pdf::write_report_pdf(to_report_pdf(review_with_remark(remark), "Report", generated));
        qInfo("%s: %lld bytes", QTest::currentDataTag(), qlonglong(bytes.size()));
        QVERIFY2(bytes.size() < limit, qPrintable(QString::number(bytes.size())));
    }

    // "Page x of y" ends at the right margin and the date starts at the left one, 0.8 cm from the
    // bottom of every page; the lines of the layout keep their places above them.
    void footers_on_every_page() {
        const Written written = write_and_read(review_with_remark(long_remark()));
        const int pages = written.layout.page_count;
        QCOMPARE(pages, 2);
        for (int page = 0; page < pages; ++page) {
            QStringList footers;
            for (const test::TextLine& line : written.pdf.lines) {
                if (line.page != page || !is_footer(line)) continue;
                footers << line.text;
                QCOMPARE(line.size, 8.0);
                QCOMPARE(line.font, QString("Helvetica"));
                if (line.text.startsWith("Page"))
                    QVERIFY(qAbs(line.bounds.right() - 190 * points_per_mm) < 0.01);
                else
                    QVERIFY(qAbs(line.origin.x() - 20 * points_per_mm) < 0.01);
            }
            footers.sort();
            QCOMPARE(footers, QStringList({"Generated 2026-12-16",
                                           QString("Page %1 of %2").arg(page + 1).arg(pages)}));
        }
        for (const PlacedString& s : written.layout.strings) QVERIFY(s.y_mm >= 14);
    }
};

QTEST_GUILESS_MAIN(ReportPdfTest)
#include "report_pdf_test.moc"
