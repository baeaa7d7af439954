#include "pdf/note_annotations.h"

#include <mupdf/pdf.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/context.h"
#include "pdf/document.h"

namespace tallimar::pdf {

namespace {

// The reviewer's notes stand out from the red dots: the usual sticky-note yellow.
constexpr float note_colour[3] = {1.0f, 0.82f, 0.0f};
constexpr char note_icon[] = "Comment";

// A note's texts as MuPDF takes them, made before MuPDF runs (nothing with a destructor may live
// inside fz_try).
struct PlainNote {
    double norm_x;
    double norm_y;
    const char* name;
    const char* author;
    const char* contents;
};

struct NoteRects {
    fz_rect icon;   // displayed page units
    fz_rect popup;  // displayed page units
};

double clamped(double value, double low, double high) {
    if (!std::isfinite(value)) return low;
    return std::clamp(value, low, high);
}

// The icon around the point and the popup beside it, both in displayed page units. A position off
// the page (a hand-edited file) puts the note on the page's edge, where a reader still shows it.
NoteRects note_rects(const fz_rect& shown, double norm_x, double norm_y) {
    const double w = shown.x1 - shown.x0;
    const double h = shown.y1 - shown.y0;
    const double x = clamped(shown.x0 + norm_x * w, shown.x0, shown.x1);
    const double y = clamped(shown.y0 + norm_y * h, shown.y0, shown.y1);
    const double half = note_icon_size / 2;
    NoteRects rects;
    rects.icon = fz_make_rect(float(x - half), float(y - half), float(x + half), float(y + half));
    double left = x + half;
    if (left + note_popup_width > shown.x1) left = std::max(double(shown.x0), x - half - note_popup_width);
    double top = y - half;
    if (top + note_popup_height > shown.y1) top = std::max(double(shown.y0), shown.y1 - note_popup_height);
    rects.popup =
        fz_make_rect(float(left), float(top), float(left + note_popup_width), float(top + note_popup_height));
    return rects;
}

// The page's displayed box and the matrix from user space to displayed units. MuPDF style: call
// inside fz_try.
void page_frame(fz_context* ctx, pdf_page* page, fz_rect* shown, fz_matrix* ctm) {
    fz_rect mediabox;
    pdf_page_transform(ctx, page, &mediabox, ctm);
    *shown = fz_transform_rect(mediabox, *ctm);
}

// The icon's /Rect in user space. Readers draw a text note's icon upright from the /Rect's upper-left
// corner in user space, (x0, y1), whatever the page's /Rotate: poppler and pdf.js do so for every
// text note, MuPDF for one flagged NoRotate. That corner must therefore be the top-left corner of
// the icon's square as displayed. On a turned page the /Rect then covers another square of the
// page than the icon does, but every reader draws the icon over the point.
fz_rect user_icon_rect(const fz_rect& icon, const fz_matrix& ctm) {
    const fz_matrix to_user = fz_invert_matrix(ctm);
    const fz_point corner = fz_transform_point(fz_make_point(icon.x0, icon.y0), to_user);
    // The square's sides in user units (a page's /UserUnit scales them).
    const fz_rect square = fz_transform_rect(icon, to_user);
    return fz_make_rect(corner.x, corner.y - (square.y1 - square.y0), corner.x + (square.x1 - square.x0),
                        corner.y);
}

// What a note's flags say: print it, and keep its icon upright on a turned page.
constexpr int note_flags = PDF_ANNOT_IS_PRINT | PDF_ANNOT_IS_NO_ROTATE;

void annotate_page(fz_context* ctx, pdf_document* doc, int index, const PlainNote* notes, size_t count,
                   int64_t created) {
    pdf_page* page = nullptr;
    pdf_annot* annot = nullptr;
    fz_var(page);
    fz_var(annot);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        fz_rect shown;
        fz_matrix ctm;
        page_frame(ctx, page, &shown, &ctm);
        for (size_t i = 0; i < count; ++i) {
            const NoteRects rects = note_rects(shown, notes[i].norm_x, notes[i].norm_y);
            annot = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
            // MuPDF takes the rectangle in displayed units and stores it back in user space.
            pdf_set_annot_rect(ctx, annot, fz_transform_rect(user_icon_rect(rects.icon, ctm), ctm));
            pdf_set_annot_icon_name(ctx, annot, note_icon);
            pdf_set_annot_color(ctx, annot, 3, note_colour);
            pdf_set_annot_flags(ctx, annot, note_flags);
            pdf_set_annot_contents(ctx, annot, notes[i].contents);
            if (*notes[i].author) pdf_set_annot_author(ctx, annot, notes[i].author);
            pdf_set_annot_creation_date(ctx, annot, created);
            pdf_set_annot_modification_date(ctx, annot, created);
            pdf_dict_puts_drop(ctx, pdf_annot_obj(ctx, annot), "NM", pdf_new_text_string(ctx, notes[i].name));
            pdf_set_annot_popup(ctx, annot, rects.popup);
            pdf_set_annot_is_open(ctx, annot, 0);
            pdf_drop_annot(ctx, annot);
            annot = nullptr;
        }
        pdf_update_page(ctx, page);
    }
    fz_always(ctx) {
        pdf_drop_annot(ctx, annot);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The notes' texts as UTF-8, kept alive while MuPDF reads them through PlainNote.
struct PlainNotes {
    std::vector<std::string> texts;
    std::map<int, std::vector<PlainNote>> pages;

    explicit PlainNotes(const PageNotes& notes) {
        for (const auto& [index, points] : notes)
            for (const PointNote& note : points) {
                texts.push_back(note_name(note.id, note.key).toStdString());
                texts.push_back(note.author.toStdString());
                texts.push_back(note.contents.toStdString());
            }
        size_t next = 0;
        for (const auto& [index, points] : notes) {
            std::vector<PlainNote>& page = pages[index];
            for (const PointNote& note : points) {
                page.push_back({note.norm_x, note.norm_y, texts[next].c_str(), texts[next + 1].c_str(),
                                texts[next + 2].c_str()});
                next += 3;
            }
        }
    }
};

// Refuses a document that needs a password or has no pages (a file repaired into nothing must not
// come out as an empty copy); drops it then. MuPDF style: call inside fz_try.
pdf_document* checked(fz_context* ctx, pdf_document* doc) {
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, "")) {
        pdf_drop_document(ctx, doc);
        fz_throw(ctx, FZ_ERROR_GENERIC, "the document is protected by a password");
    }
    if (pdf_count_pages(ctx, doc) <= 0) {
        pdf_drop_document(ctx, doc);
        fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no pages");
    }
    return doc;
}

// Adds the notes to the PDF at path. Where the file allows it they come as an update appended to
// the file itself (its own bytes stay as they are, signatures included) and null is returned; a file
// MuPDF had to repair is written anew into the returned buffer. MuPDF style: call inside fz_try.
fz_buffer* add_notes(fz_context* ctx, const char* path, const std::map<int, std::vector<PlainNote>>& pages,
                     int64_t created) {
    pdf_document* doc = nullptr;
    fz_buffer* file = nullptr;
    fz_var(doc);
    fz_var(file);
    fz_try(ctx) {
        doc = checked(ctx, pdf_open_document(ctx, path));
        const int page_count = pdf_count_pages(ctx, doc);
        for (const auto& [index, notes] : pages) {
            if (index < 0 || index >= page_count || notes.empty()) continue;
            annotate_page(ctx, doc, index, notes.data(), notes.size(), created);
        }
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        if (pdf_can_be_saved_incrementally(ctx, doc)) {
            options.do_incremental = 1;
            pdf_save_document(ctx, doc, path, &options);
        } else {
            file = write_document_to_buffer(ctx, doc, options);
        }
    }
    fz_always(ctx) { pdf_drop_document(ctx, doc); }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, file);
        fz_rethrow(ctx);
    }
    return file;
}

}  // namespace

QString note_name(const QString& id, const QString& key) { return key.isEmpty() ? id : id + u'#' + key; }

NoteName split_note_name(const QString& name) {
    const qsizetype at = name.lastIndexOf(u'#');
    if (at < 0) return {name, QString()};
    return {name.left(at), name.mid(at + 1)};
}

std::vector<PlacedNote> place_notes(const QString& source_path, const PageNotes& notes) {
    fz_context* ctx = context();
    const std::string path = source_path.toStdString();
    // The pages that have notes and their frames, filled inside fz_try; the results are built after it.
    std::vector<int> indexes;
    for (const auto& [index, points] : notes)
        if (!points.empty()) indexes.push_back(index);
    std::vector<fz_rect> shown(indexes.size());
    std::vector<fz_matrix> ctm(indexes.size());
    std::vector<char> known(indexes.size(), 0);

    pdf_document* doc = nullptr;
    pdf_page* page = nullptr;
    bool failed = false;
    std::string message;
    fz_var(doc);
    fz_var(page);
    fz_var(failed);
    fz_try(ctx) {
        doc = checked(ctx, pdf_open_document(ctx, path.c_str()));
        const int page_count = pdf_count_pages(ctx, doc);
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (indexes[i] < 0 || indexes[i] >= page_count) continue;
            page = pdf_load_page(ctx, doc, indexes[i]);
            page_frame(ctx, page, &shown[i], &ctm[i]);
            known[i] = 1;
            fz_drop_page(ctx, &page->super);
            page = nullptr;
        }
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page ? &page->super : nullptr);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) throw PdfError(message);

    const auto to_qrect = [](const fz_rect& r) { return QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0); };
    std::vector<PlacedNote> placed;
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (!known[i]) continue;
        const fz_matrix to_user = fz_invert_matrix(ctm[i]);
        for (const PointNote& note : notes.at(indexes[i])) {
            const NoteRects rects = note_rects(shown[i], note.norm_x, note.norm_y);
            placed.push_back({indexes[i], note.id, note.author, note.contents,
                              to_qrect(user_icon_rect(rects.icon, ctm[i])),
                              to_qrect(fz_transform_rect(rects.popup, to_user)), note.key});
        }
    }
    return placed;
}

QByteArray annotate_pdf(const QString& source_path, const PageNotes& notes, const QDateTime& created) {
    // A private copy takes the update, so the source is never written to.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw PdfError(("Cannot create a temporary folder: " + folder.errorString()).toStdString());
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("copy.pdf"));
    QFile::remove(copy);
    if (!QFile::copy(source_path, copy)) throw PdfError(("Cannot read " + source_path).toStdString());
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray path = QFile::encodeName(copy);

    fz_context* ctx = context();
    const PlainNotes plain(notes);
    fz_buffer* file = nullptr;
    bool failed = false;
    std::string message;
    fz_var(file);
    fz_var(failed);
    fz_try(ctx) { file = add_notes(ctx, path.constData(), plain.pages, created.toSecsSinceEpoch()); }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) throw PdfError(message);
    if (file) return take_buffer(ctx, file);
    QFile updated(copy);
    if (!updated.open(QIODevice::ReadOnly))
        throw PdfError(("Cannot read the annotated copy: " + updated.errorString()).toStdString());
    return updated.readAll();
}

}  // namespace tallimar::pdf
