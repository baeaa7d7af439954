#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <map>
#include <vector>

namespace tallimar::pdf {

// A review point as a sticky note: its id and lasting key (together the note's /NM, see note_name),
// the reviewer (/T, left out when empty), the note's text (/Contents) and its position as fractions
// of the displayed page's width and height, from the displayed page's top-left corner.
struct PointNote {
    QString id;
    QString author;
    QString contents;
    double norm_x = 0.0;
    double norm_y = 0.0;
    QString key{};  // empty for a note named by its id alone
};

// A note's name (/NM in a PDF, name in XFDF), which a customer's reader keeps on the note and
// names in every reply to it: the point id, and where the point has a lasting key, "#" and the
// key ("4.3#6f3a…"), so that the answers find their point even after it was renumbered.
QString note_name(const QString& id, const QString& key);
// A note name's parts: the id before the last "#" and the key after it; a name without "#" (a note
// written before keys, a note of someone else's) is an id alone.
struct NoteName {
    QString id;
    QString key;
};
NoteName split_note_name(const QString& name);

// Notes per zero-based page index; indexes that name no page of the document are ignored.
using PageNotes = std::map<int, std::vector<PointNote>>;

// The note's icon: a square of this side in displayed page units, centred on the point (the size
// MuPDF gives the icon of a text annotation).
inline constexpr double note_icon_size = 18.0;
// Its popup (the box a reader opens with the text) beside the icon, kept on the page.
inline constexpr double note_popup_width = 220.0;
inline constexpr double note_popup_height = 120.0;

// Where a note stands in the file's own coordinates: PDF user space of its page (before /Rotate,
// y upward, the MediaBox's own origin), as /Rect holds it.
struct PlacedNote {
    int page_index = 0;
    QString id;
    QString author;
    QString contents;
    // x0, y0 (lower left), width, height in user space. Readers draw the icon upright from the
    // corner (x0, y0 + height), which is the displayed top-left corner of the icon's square; on a
    // turned page the rectangle itself lies beside the icon.
    QRectF rect;
    QRectF popup_rect;  // likewise, the popup's displayed box in user space
    QString key{};
};

// The places of the notes on the document at source_path, pages in order and notes in their given
// order. Throws PdfError.
std::vector<PlacedNote> place_notes(const QString& source_path, const PageNotes& notes);

// Reads the PDF at source_path afresh and returns a copy of it in which every note is a Text
// annotation (the standard sticky note, flagged to print and to stay upright on a turned page) with
// a Popup, /CreationDate and /M set to created. The notes come as an update appended to the file's
// own bytes, which stay unchanged (a signature stays valid); a file that had to be repaired is
// written anew. The pages' content and the annotations they already had are kept as they are.
// Throws PdfError.
QByteArray annotate_pdf(const QString& source_path, const PageNotes& notes, const QDateTime& created);

}  // namespace tallimar::pdf
