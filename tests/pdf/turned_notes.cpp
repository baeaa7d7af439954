/*
 * Builds small PDF documents turned and offset in different ways, and writes each beside a copy
 * that carries one note. The case table supplies page, point and base file name; the writer takes
 * one case and puts the plain document on disk first, because the annotated bytes are made from
 * that file.
 */
#include "turned_notes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <stdexcept>

#include "pdf/note_annotations.h"

namespace tallimar::test {

// The fractions refer to the page as displayed: with /Rotate 90 a 612 by 792 page shows 792 wide
// and 612 high, so 0.3, 0.2 lies 237.6 from the left and 122.4 from the top.
std::vector<TurnedNoteCase> turned_note_cases() {
    // The point is off every axis of symmetry of the page, so that a note anchored at the wrong
    // corner or turned the wrong way lands visibly beside it.
    return {
        {"/Rotate 0", "turn0", FixturePage(612, 792, 0), 0.3, 0.2},
        {"/Rotate 90", "turn90", FixturePage(612, 792, 90), 0.3, 0.2},
        {"/Rotate 180", "turn180", FixturePage(612, 792, 180), 0.3, 0.2},
        {"/Rotate 270", "turn270", FixturePage(612, 792, 270), 0.3, 0.2},
        {"offset MediaBox", "offset0", FixturePage(612, 792, 0, true, QPointF(100, 200)), 0.7, 0.6},
        {"offset MediaBox, /Rotate 90", "offset90", FixturePage(612, 792, 90, true, QPointF(100, 200)), 0.3,
         0.2},
        {"offset MediaBox, /Rotate 270", "offset270", FixturePage(612, 792, 270, true, QPointF(100, 200)),
         0.7, 0.6},
        {"A4, /Rotate 90, far corner", "corner90", FixturePage(595, 842, 90), 0.97, 0.96},
    };
}

QString write_turned_note_case(const QString& folder, const TurnedNoteCase& turned) {
    const QString file = QString::fromLatin1(turned.file);
    const QString source = write_pdf(folder, file + ".pdf", {turned.page});
    pdf::PageNotes notes;
    const QString id = QString::fromLatin1(turned_note_id);
    notes[0] = {{id, "Reviewer", id + ": a note on a page turned " + QString::number(turned.page.rotate),
                 turned.norm_x, turned.norm_y}};
    // A fixed time in UTC keeps the clock and time zone of the machine out of the result.
    const QByteArray annotated =
        pdf::annotate_pdf(source, notes, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    const QString path = QDir(folder).filePath(file + "_notes.pdf");
    QFile out(path);
    // The flush brings out errors that buffering would hide until the file is closed, when nobody
    // could report them.
    if (!out.open(QIODevice::WriteOnly) || out.write(annotated) != annotated.size() || !out.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

}  // namespace tallimar::test
