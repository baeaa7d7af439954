#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf/note_annotations.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"
#include "turned_notes.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// The displayed page's size (own /Rotate applied).
QSizeF shown_size(const FixturePage& page) {
    const bool turned = page.rotate == 90 || page.rotate == 270;
    return turned ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
}

// Where a point of the displayed page (page units from its top-left corner, y down) lies in the
// page's user space, worked out from the page's MediaBox and /Rotate alone (the page is turned
// clockwise when displayed).
QPointF expected_user_point(const FixturePage& page, QPointF shown) {
    const double w = shown_size(page).width();
    const double h = shown_size(page).height();
    const double X = shown.x(), Y = shown.y();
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

// The way back: a rectangle of user space as the displayed page shows it.
QRectF expected_shown_rect(const FixturePage& page, const QRectF& user) {
    const auto shown = [&](QPointF u) {
        const double x = u.x() - page.mediabox_origin.x();
        const double y = page.height - (u.y() - page.mediabox_origin.y());
        switch (page.rotate) {
            case 90:
                return QPointF(page.height - y, x);
            case 180:
                return QPointF(page.width - x, page.height - y);
            case 270:
                return QPointF(y, page.width - x);
            default:
                return QPointF(x, y);
        }
    };
    return QRectF(shown(user.topLeft()), shown(user.bottomRight())).normalized();
}

// The note's yellow in a page image: its icon's fill (the icon's outline and glyph are black, the
// fixture pages white and grey, antialiased edges paler or darker).
bool note_yellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 150 && qGreen(c) < 240 && qBlue(c) < 100; }

QRect yellow_box(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (note_yellow(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// How many pixels of box (and the ring around it) differ between two renders, each pixel counted as
// note yellow, dark or light: a note drawn elsewhere or turned shows as tens of pixels.
int icon_pixels_differing(const QImage& a, const QImage& b, const QRect& box) {
    const auto kind = [](QRgb c) { return note_yellow(c) ? 2 : qGray(c) < 100 ? 1 : 0; };
    int differing = 0;
    const QRect ring = box.adjusted(-1, -1, 1, 1);
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (kind(a.pixel(x, y)) != kind(b.pixel(x, y))) ++differing;
    return differing;
}

// The first page of the PDF at path as poppler draws it at 72 dpi, one pixel per page unit.
QImage render_with_poppler(const QString& pdftoppm, const QString& path) {
    const QString prefix = path + ".poppler";
    QProcess process;
    process.start(pdftoppm, {"-r", "72", "-png", "-f", "1", "-l", "1", "-singlefile", path, prefix});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QImage(prefix + ".png");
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

QString describe(const QPointF& p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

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

                QCOMPARE(annot.flags, 4 | 16);  // print, and upright on a turned page

                // Readers draw the icon upright from the /Rect's upper-left corner in user space:
                // that corner is the displayed top-left corner of the square around the point.
                const FixturePage& page = pages[size_t(page_index)];
                const QSizeF size = shown_size(page);
                const QPointF point(note.norm_x * size.width(), note.norm_y * size.height());
                const double side = pdf::note_icon_size;
                const QPointF corner = expected_user_point(page, point - QPointF(side / 2, side / 2));
                const QRectF expected(corner.x(), corner.y() - side, side, side);
                QVERIFY2(near(annot.rect, expected), qPrintable(note.id + " at " + describe(annot.rect) +
                                                                ", expected " + describe(expected)));

                // The popup opens beside the icon, upright and whole on the displayed page.
                const QRectF popup = expected_shown_rect(page, annot.popup_rect);
                const QRectF icon(point.x() - side / 2, point.y() - side / 2, side, side);
                QVERIFY2(std::abs(popup.width() - pdf::note_popup_width) < 1 &&
                             std::abs(popup.height() - pdf::note_popup_height) < 1,
                         qPrintable(note.id + " popup " + describe(popup)));
                QVERIFY2(QRectF(QPointF(), size).adjusted(-0.5, -0.5, 0.5, 0.5).contains(popup),
                         qPrintable(note.id + " popup " + describe(popup)));
                QVERIFY2(!popup.adjusted(0.5, 0.5, -0.5, -0.5).intersects(icon),
                         qPrintable(note.id + " popup " + describe(popup) + " over the icon"));
                // The XFDF export states the same places.
                QCOMPARE(placed[i].id, note.id);
                QVERIFY2(near(placed[i].rect, annot.rect), qPrintable(describe(placed[i].rect)));
                QVERIFY(near(placed[i].popup_rect, annot.popup_rect));
                ++i;
            }
        }
    }

    // Readers draw a text note's icon upright whatever the page's /Rotate, from a corner of its
    // /Rect; poppler and MuPDF must both draw it over the point, the same way up as on an upright
    // page.
    void icons_cover_their_points_in_readers_data() {
        QTest::addColumn<int>("index");
        const std::vector<TurnedNoteCase> cases = turned_note_cases();
        for (size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << int(i);
    }

    void icons_cover_their_points_in_readers() {
        QFETCH(int, index);
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        QVERIFY2(!pdftoppm.isEmpty(),
                 "pdftoppm is missing: it comes with poppler-utils (scripts/install-deps)");
        const TurnedNoteCase turned = turned_note_cases()[size_t(index)];
        const QSizeF size = shown_size(turned.page);
        const QPointF point(turned.norm_x * size.width(), turned.norm_y * size.height());
        // The same note on a page that is upright as it stands, for the way up of the icon.
        TurnedNoteCase upright = turned;
        const QByteArray upright_file = QByteArray(turned.file) + "_upright";
        upright.file = upright_file.constData();
        upright.page = FixturePage(size.width(), size.height(), 0, turned.page.content);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString annotated = write_turned_note_case(folder.path(), turned);
        const QString reference = write_turned_note_case(folder.path(), upright);
        const struct {
            const char* name;
            QImage image;
            QImage reference;
        } readers[] = {
            {"poppler", render_with_poppler(pdftoppm, annotated), render_with_poppler(pdftoppm, reference)},
            {"MuPDF", render_pdf_page(annotated, 0), render_pdf_page(reference, 0)},
        };
        for (const auto& reader : readers) {
            const QString who = QString::fromLatin1(reader.name);
            QVERIFY2(!reader.image.isNull() && !reader.reference.isNull(), qPrintable(who + " drew nothing"));
            QCOMPARE(reader.image.size(), size.toSize());
            const QRect icon = yellow_box(reader.image);
            // One icon, about as large as MuPDF draws it (16 units, the fill inside its outline).
            QVERIFY2(icon.width() >= 12 && icon.width() <= 18 && icon.height() >= 12 && icon.height() <= 18,
                     qPrintable(who + " drew yellow at " + describe(QRectF(icon))));
            const QPointF centre = QRectF(icon).center();
            QVERIFY2(std::abs(centre.x() - point.x()) <= 2 && std::abs(centre.y() - point.y()) <= 2,
                     qPrintable(who + " drew the icon at " + describe(QRectF(icon)) + ", the point is at " +
                                describe(point)));
            const int differing = icon_pixels_differing(reader.image, reader.reference, icon);
            QVERIFY2(differing <= 6, qPrintable(who + " drew the icon otherwise than on an upright page (" +
                                                QString::number(differing) + " pixels differ)"));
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
