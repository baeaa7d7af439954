/*
 * Checks page labels from two sides: ranges given in memory are turned straight into label
 * strings, and number trees written into a generated PDF's catalog are read back through
 * pdf::Document. Qt Test fills the rows for each test from the slot of the same name ending in
 * _data before it runs the test. The PDF rows go through labels_of, which writes its files into
 * one temporary directory held by the test object.
 */
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf/page_labels.h"
#include "pdf_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

class PageLabelsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QStringList labels_of(const QByteArray& catalog_entries, int pages) {
        std::vector<std::vector<FixtureText>> content(size_t(pages), std::vector<FixtureText>{{"x"}});
        // The counter gives each call its own file, labels1.pdf, then labels2.pdf, so no row opens
        // a file written for an earlier one.
        static int n = 0;
        const QString path =
            write_text_pdf(dir.path(), QString("labels%1.pdf").arg(++n), content, catalog_entries);
        return pdf::Document::open(path)->page_labels();
    }

private slots:
    void styles_data() {
        QTest::addColumn<QList<pdf::PageLabelRange>>("ranges");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("labels");
        using R = pdf::PageLabelRange;
        QTest::newRow("none") << QList<R>{} << 3 << QStringList{"1", "2", "3"};
        // A range is first page index, style, prefix, start number: pages 0 to 3 give i to iv, and
        // index 4 restarts at 1.
        QTest::newRow("roman then decimals from 1") << QList<R>{{0, 'r', "", 1}, {4, 'D', "", 1}} << 6
                                                    << QStringList{"i", "ii", "iii", "iv", "1", "2"};
        QTest::newRow("upper roman from 9") << QList<R>{{0, 'R', "", 9}} << 3 << QStringList{"IX", "X", "XI"};
        // Past z the letter is doubled, not carried: 25 is y, 26 z, 27 aa, 28 bb.
        QTest::newRow("letters repeat")
            << QList<R>{{0, 'a', "", 25}} << 4 << QStringList{"y", "z", "aa", "bb"};
        QTest::newRow("upper letters") << QList<R>{{0, 'A', "", 1}} << 2 << QStringList{"A", "B"};
        QTest::newRow("prefix and start") << QList<R>{{0, 'D', "A-", 8}} << 2 << QStringList{"A-8", "A-9"};
        // Style 0 means no number, so the pages of the range share one label.
        QTest::newRow("prefix alone") << QList<R>{{0, 0, "Cover", 1}} << 2 << QStringList{"Cover", "Cover"};
        // Pages ahead of the first range are counted in decimals from 1.
        QTest::newRow("first range after page 1")
            << QList<R>{{2, 'D', "", 1}} << 4 << QStringList{"1", "2", "1", "2"};
        QTest::newRow("start below 1 counts from 1")
            << QList<R>{{0, 'D', "", -5}} << 2 << QStringList{"1", "2"};
        QTest::newRow("roman too large") << QList<R>{{0, 'r', "", 5000}} << 1 << QStringList{"5000"};
        QTest::newRow("unsorted ranges")
            << QList<R>{{2, 'D', "", 1}, {0, 'r', "", 1}} << 3 << QStringList{"i", "ii", "1"};
    }
    void styles() {
        QFETCH(QList<pdf::PageLabelRange>, ranges);
        QFETCH(int, pages);
        QFETCH(QStringList, labels);
        QCOMPARE(pdf::page_labels_from_ranges({ranges.begin(), ranges.end()}, pages), labels);
    }

    // The number tree as documents write it: flat, split into kids, and damaged.
    void read_from_the_document_data() {
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("front matter in roman, then decimals from 1")
            << QByteArray("/PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >>")
            << QStringList{"i", "ii", "iii", "1", "2", "3"};
        // The second kid starts at index 2, so pages 2 to 4 count 41 to 43 and page 5 has its
        // prefix alone.
        QTest::newRow("kids, prefix, start")
            << QByteArray(
                   "/PageLabels << /Kids [<< /Limits [0 1] /Nums [0 << /S /R >>] >> "
                   "<< /Limits [2 5] /Nums [2 << /S /D /P (A-) /St 41 >> 5 << /P (Back) >>] >>] >>")
            << QStringList{"I", "II", "A-41", "A-42", "A-43", "Back"};
        QTest::newRow("no tree") << QByteArray() << QStringList{"1", "2", "3", "4", "5", "6"};
        // The string value at key 2 and the string key (k) are skipped, so roman runs on to iv;
        // the unknown style at index 4 yields empty labels.
        QTest::newRow("damaged entries are passed over")
            << QByteArray("/PageLabels << /Nums [0 << /S /r >> 2 (junk) (k) << /S /D >> 4 << /S /Q >>] >>")
            << QStringList{"i", "ii", "iii", "iv", "", ""};
        QTest::newRow("tree that is not a tree")
            << QByteArray("/PageLabels 7") << QStringList{"1", "2", "3", "4", "5", "6"};
    }
    void read_from_the_document() {
        QFETCH(QByteArray, catalog);
        QFETCH(QStringList, labels);
        // Each row lists six labels, one per page.
        QCOMPARE(labels_of(catalog, 6), labels);
    }
};

QTEST_GUILESS_MAIN(PageLabelsTest)
#include "page_labels_test.moc"
