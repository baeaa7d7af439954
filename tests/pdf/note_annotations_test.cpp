#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf/note_annotations.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Where a point at (norm_x, norm_y) of the displayed page lies in the page's user space, worked out
// from the page's MediaBox and /Rotate alone (the page is turned clockwise when displayed).
QPointF expected_user_point(const FixturePage& page, double norm_x, double norm_y) {
    const bool turned = page.rotate == 90 || page.rotate == 270;
    const double w = turned ? page.height : page.width;  // displayed
    const double h = turned ? page.width : page.height;
    const double X = norm_x * w, Y = norm_y * h;
    double x = 0, y = 0;  // unrotated, from the MediaBox's top-left corner, y down
    switch (page.rotate) {
        case 0:
            x = X, y = Y;
            break;
        case 90:
            x = Y, y = w - X;
            break;
        case 180:
            x = w - X, y = h - Y;
            break;
        case 270:
            x = h - Y, y = X;
            break;
    }
    return {page.mediabox_origin.x() + x, page.mediabox_origin.y() + page.height - y};
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool near(const QRectF& a, const QRectF& b) {
    return std::abs(a.left() - b.left()) < 1 && std::abs(a.right() - b.right()) < 1 &&
           std::abs(a.top() - b.top()) < 1 && std::abs(a.bottom() - b.bottom()) < 1;
}

QString describe(const QRectF& r) {
    return QStringLiteral("[%1 %2 %3 %4]").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

}  // namespace

class NoteAnnotationsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // One note per point with its id, texts, dates and a popup, over the page kinds whose geometry
    // differs: plain, turned by /Rotate, and a MediaBox that does not start at (0, 0).
    void notes_sit_on_their_points() {
        const std::vector<FixturePage> pages{FixturePage(595, 842), FixturePage(595, 842, 90),
                                             FixturePage(612, 792, 270, true, QPointF(100, 200)),
                                             FixturePage(400, 300, 180, true, QPointF(-50, 30))};
        const QString source = write_pdf(dir.path(), "source.pdf", pages);
        pdf::PageNotes notes;
        notes[0] = {{"1.1", "Anna Müller", "1.1: Flange «DN 50» & (bolts)", 0.5, 0.25},
                    {"1.2", "Anna Müller", "1.2: second", 0.1, 0.9}};
        notes[1] = {{"2.1", "Anna Müller", "2.1: turned page", 0.3, 0.2}};
        notes[2] = {{"3.1", "", "3.1: offset box", 0.75, 0.6}};
        notes[3] = {{"4.1", "B", "4.1: upside down", 0.2, 0.7}};
        notes[9] = {{"10.1", "B", "no such page", 0.5, 0.5}};
        const QDateTime created(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

        const QString annotated = dir.filePath("annotated.pdf");
        QFile out(annotated);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf::annotate_pdf(source, notes, created));
        out.close();

        const std::vector<AnnotationRecord> read = read_annotations(annotated);
        QCOMPARE(int(read.size()), 5);
        const std::vector<pdf::PlacedNote> placed = pdf::place_notes(source, notes);
        QCOMPARE(int(placed.size()), 5);
        size_t i = 0;
        for (const auto& [page_index, list] : notes) {
            if (page_index >= int(pages.size())) continue;
            for (const pdf::PointNote& note : list) {
                const AnnotationRecord& annot = read[i];
                QCOMPARE(annot.page, page_index);
                QCOMPARE(annot.subtype, QString("Text"));
                QCOMPARE(annot.name, note.id);
                QCOMPARE(annot.contents, note.contents);
                QCOMPARE(annot.author, note.author);
                QCOMPARE(annot.creation_date.left(16), QString("D:20260304050607"));
                QCOMPARE(annot.modification_date.left(16), QString("D:20260304050607"));
                QVERIFY(annot.has_popup);
                QVERIFY(annot.popup_points_back);

                const QPointF centre =
                    expected_user_point(pages[size_t(page_index)], note.norm_x, note.norm_y);
                const double half = pdf::note_icon_size / 2;
                const QRectF expected(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
                QVERIFY2(near(annot.rect, expected), qPrintable(note.id + " at " + describe(annot.rect) +
                                                                ", expected " + describe(expected)));
                // The XFDF export states the same places.
                QCOMPARE(placed[i].id, note.id);
                QVERIFY2(near(placed[i].rect, annot.rect), qPrintable(describe(placed[i].rect)));
                QVERIFY(near(placed[i].popup_rect, annot.popup_rect));
                ++i;
            }
        }
    }

    // The copy's pages draw exactly what the original's drew; notes already there stay.
    void page_content_is_unchanged() {
        const QString source =
            write_pdf(dir.path(), "content.pdf", {FixturePage(595, 842), FixturePage(842, 595, 90)});
        pdf::PageNotes notes;
        notes[0] = {{"1.1", "A", "1.1: x", 0.5, 0.5}};
        notes[1] = {{"2.1", "A", "2.1: y", 0.5, 0.5}};
        const QString once = dir.filePath("once.pdf");
        QFile out(once);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf::annotate_pdf(source, notes, QDateTime::currentDateTimeUtc()));
        out.close();
        QCOMPARE(page_contents(once), page_contents(source));
        QVERIFY(!page_contents(source)[0].isEmpty());
        // The notes come as an update appended to the file: its own bytes stay as they were.
        QVERIFY(read(once).startsWith(read(source)));
        QVERIFY(read(once).size() > read(source).size());

        const QString twice = dir.filePath("twice.pdf");
        QFile again(twice);
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.write(pdf::annotate_pdf(once, {{0, {{"1.2", "A", "1.2: z", 0.2, 0.2}}}},
                                      QDateTime::currentDateTimeUtc()));
        again.close();
        const auto both = read_annotations(twice);
        QCOMPARE(int(both.size()), 3);
        QCOMPARE(both[0].name, QString("1.1"));
        QCOMPARE(both[1].name, QString("1.2"));
        QCOMPARE(page_contents(twice), page_contents(source));
        QVERIFY(read(twice).startsWith(read(once)));
        // Another reader of the file (the application's own) still opens it with both pages.
        QCOMPARE(pdf::Document::open(twice)->page_count(), 2);
    }

    // A file that MuPDF had to repair cannot take an update; it is written anew, notes and all.
    void a_repaired_file_is_written_anew() {
        const QString whole = write_pdf(dir.path(), "whole.pdf", {FixturePage(595, 842, 90)});
        const QString cut = write_truncated_copy(whole, dir.path(), "cut.pdf", QFileInfo(whole).size() - 40);
        const QString annotated = dir.filePath("cut_annotated.pdf");
        QFile out(annotated);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf::annotate_pdf(cut, {{0, {{"1.1", "A", "1.1: x", 0.5, 0.5}}}},
                                    QDateTime::currentDateTimeUtc()));
        out.close();
        QVERIFY(!read(annotated).startsWith(read(cut)));
        const auto cut_notes = read_annotations(annotated);
        QCOMPARE(int(cut_notes.size()), 1);
        QCOMPARE(cut_notes[0].name, QString("1.1"));
        QCOMPARE(page_contents(annotated), page_contents(whole));
    }

    void a_file_that_is_no_pdf_fails_cleanly() {
        const QString damaged = write_damaged_pdf(dir.path(), "damaged.pdf");
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError,
                                 pdf::annotate_pdf(damaged, {{0, {{"1.1", "", "x", 0, 0}}}}, {}));
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, pdf::place_notes(damaged, {{0, {{"1.1", "", "x", 0, 0}}}}));
    }
};

QTEST_GUILESS_MAIN(NoteAnnotationsTest)
#include "note_annotations_test.moc"
