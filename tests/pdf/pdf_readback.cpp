/*
 * Reads PDFs back through MuPDF so that tests can compare text, fonts, annotations, page content
 * and rendered pixels. Each public function makes its own Context, copies what it finds into Qt
 * and standard types, and drops the document before returning, so results outlive MuPDF's objects.
 * MuPDF reports errors by longjmp; the opening and loading calls are therefore fenced in fz_try,
 * mostly in small helpers that turn a failure into a flag or null, and std::runtime_error is
 * thrown only after those blocks have ended.
 */
#include "pdf_readback.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QSizeF>
#include <stdexcept>

namespace tallimar::test {

namespace {

// Owns the MuPDF context for one read. It is declared first in each reader, so it is destroyed
// last, also when the reader throws.
struct Context {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    Context() {
        // The empty callback keeps MuPDF's warnings about damaged files out of the test output.
        fz_set_warning_callback(
            ctx, [](void*, const char*) {}, nullptr);
        // fz_open_document finds its format among the registered handlers; pdf_open_document would
        // work without them.
        fz_register_document_handlers(ctx);
    }
    ~Context() { fz_drop_context(ctx); }
};

QString name_of(fz_context* ctx, pdf_obj* dict, pdf_obj* key) {
    return QString::fromLatin1(pdf_dict_get_name(ctx, dict, key));
}

// The key depends on the font format, so all three are tried. A missing descriptor has none of
// them and counts as not embedded.
bool has_font_file(fz_context* ctx, pdf_obj* descriptor) {
    return pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile)) ||
           pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2)) ||
           pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
}

// On false, *page may already be set, and the caller must drop it. The caller sets the pointers to
// null first, since the failure can come before either is assigned.
bool load_page_text(fz_context* ctx, pdf_document* doc, int index, fz_page** page, fz_stext_page** text,
                    fz_rect* bounds) {
    bool ok = true;
    // fz_var keeps a local out of registers, whose contents are not reliable after a longjmp.
    fz_var(ok);
    fz_try(ctx) {
        *page = fz_load_page(ctx, &doc->super, index);
        *bounds = fz_bound_page(ctx, *page);
        *text = fz_new_stext_page_from_page(ctx, *page, nullptr);
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// A damaged object gives null, so the font scan can go on with the next number. The caller owns
// the result.
pdf_obj* load_object_or_null(fz_context* ctx, pdf_document* doc, int num) {
    pdf_obj* obj = nullptr;
    fz_var(obj);
    fz_try(ctx) { obj = pdf_load_object(ctx, doc, num); }
    fz_catch(ctx) { obj = nullptr; }
    return obj;
}

}  // namespace

// Works in two passes: the pages in order for sizes and text lines, then the whole cross-reference
// table for fonts, so a font is listed even if no page uses it.
PdfSummary read_pdf(const QString& path) {
    Context context;
    fz_context* ctx = context.ctx;
    PdfSummary summary;
    const std::string file = path.toStdString();
    pdf_document* doc = nullptr;
    fz_var(doc);
    bool unreadable = false;
    fz_var(unreadable);
    fz_try(ctx) { doc = pdf_open_document(ctx, file.c_str()); }
    fz_catch(ctx) { unreadable = true; }
    if (unreadable) throw std::runtime_error("cannot open " + file);
    // Only the calls that can fail on a damaged file run inside fz_try; walking the objects they
    // return does not throw.
    summary.page_count = pdf_count_pages(ctx, doc);
    char info[512];
    // A missing entry returns -1 and leaves the field as it was; a longer value is cut to fit the
    // buffer.
    if (pdf_lookup_metadata(ctx, doc, FZ_META_INFO_TITLE, info, sizeof info) > 0)
        summary.title = QString::fromUtf8(info);
    if (pdf_lookup_metadata(ctx, doc, FZ_META_INFO_PRODUCER, info, sizeof info) > 0)
        summary.producer = QString::fromUtf8(info);
    for (int i = 0; i < summary.page_count; ++i) {
        fz_page* page = nullptr;
        fz_stext_page* text = nullptr;
        fz_rect bounds{};
        if (!load_page_text(ctx, doc, i, &page, &text, &bounds)) {
            // The pointers have no destructors, so page and document are dropped by hand before
            // the throw; dropping a null page does nothing.
            fz_drop_page(ctx, page);
            pdf_drop_document(ctx, doc);
            throw std::runtime_error("cannot read a page of " + file);
        }
        // The bounds have /Rotate applied: a 595 by 842 page turned by 90 is reported as 842 by
        // 595.
        summary.page_sizes.emplace_back(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
        for (fz_stext_block* block = text->first_block; block; block = block->next) {
            // The union member u.t is valid for text blocks only.
            if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                // Origin, font and size are taken from the first character, so a line without one
                // cannot be recorded, and a line of mixed fonts reports just its first.
                if (!line->first_char) continue;
                TextLine out;
                out.page = i;
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next)
                    out.text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch->c), 1);
                // This is the start of the baseline, not a corner of the bounding box.
                out.origin = QPointF(line->first_char->origin.x, line->first_char->origin.y);
                out.bounds =
                    QRectF(QPointF(line->bbox.x0, line->bbox.y0), QPointF(line->bbox.x1, line->bbox.y1));
                out.direction = QPointF(line->dir.x, line->dir.y);
                out.font = QString::fromUtf8(fz_font_name(ctx, line->first_char->font));
                out.size = line->first_char->size;
                summary.lines.push_back(out);
            }
        }
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    const int count = pdf_xref_len(ctx, doc);
    // Object 0 is the head of the free list and never holds content.
    for (int num = 1; num < count; ++num) {
        pdf_obj* obj = load_object_or_null(ctx, doc, num);
        if (pdf_is_dict(ctx, obj) &&
            pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Font))) {
            const QString subtype = name_of(ctx, obj, PDF_NAME(Subtype));
            // A CID font is a descendant of a Type0 font and is counted through that parent;
            // listing it as well would report one font twice.
            if (subtype != QLatin1String("CIDFontType0") && subtype != QLatin1String("CIDFontType2")) {
                FontObject font;
                font.subtype = subtype;
                font.base_font = name_of(ctx, obj, PDF_NAME(BaseFont));
                font.encoding = name_of(ctx, obj, PDF_NAME(Encoding));
                pdf_obj* descriptor = pdf_dict_get(ctx, obj, PDF_NAME(FontDescriptor));
                // A Type0 font has no descriptor of its own; the font file hangs on its
                // descendant's.
                if (pdf_obj* descendants = pdf_dict_get(ctx, obj, PDF_NAME(DescendantFonts)))
                    descriptor =
                        pdf_dict_get(ctx, pdf_array_get(ctx, descendants, 0), PDF_NAME(FontDescriptor));
                font.embedded = has_font_file(ctx, descriptor);
                summary.fonts.push_back(font);
            }
        }
        // The loaded object is an owned reference; those from pdf_dict_get are borrowed and must
        // not be dropped.
        pdf_drop_obj(ctx, obj);
    }
    pdf_drop_document(ctx, doc);
    return summary;
}

QImage render_pdf_page(const QString& path, int page_index) {
    Context context;
    fz_context* ctx = context.ctx;
    const std::string file = path.toStdString();
    fz_document* doc = nullptr;
    fz_pixmap* pixmap = nullptr;
    bool failed = false;
    fz_var(doc);
    fz_var(pixmap);
    fz_var(failed);
    fz_try(ctx) {
        doc = fz_open_document(ctx, file.c_str());
        // The identity matrix gives one pixel per page unit (72 dpi). Without alpha the page lies
        // on white with three bytes per pixel, as Format_RGB888 below expects.
        pixmap = fz_new_pixmap_from_page_number(ctx, doc, page_index, fz_identity, fz_device_rgb(ctx), 0);
    }
    // Runs on success and failure alike; the finished pixmap no longer needs the document.
    fz_always(ctx) { fz_drop_document(ctx, doc); }
    fz_catch(ctx) { failed = true; }
    if (failed) throw std::runtime_error("cannot render " + file);
    QImage image(fz_pixmap_samples(ctx, pixmap), fz_pixmap_width(ctx, pixmap), fz_pixmap_height(ctx, pixmap),
                 fz_pixmap_stride(ctx, pixmap), QImage::Format_RGB888);
    // The first image only borrows the pixmap's samples, so a deep copy must be made before the
    // pixmap is dropped.
    QImage copy = image.copy();
    fz_drop_pixmap(ctx, pixmap);
    return copy;
}

namespace {

// Opens path for the object walks below; throws when it cannot.
pdf_document* open_for_objects(fz_context* ctx, const std::string& file) {
    pdf_document* doc = nullptr;
    bool failed = false;
    fz_var(doc);
    fz_var(failed);
    fz_try(ctx) { doc = pdf_open_document(ctx, file.c_str()); }
    fz_catch(ctx) { failed = true; }
    if (failed) throw std::runtime_error("cannot open " + file);
    return doc;
}

pdf_obj* page_object_or_null(fz_context* ctx, pdf_document* doc, int index) {
    pdf_obj* page = nullptr;
    fz_var(page);
    fz_try(ctx) { page = pdf_lookup_page_obj(ctx, doc, index); }
    fz_catch(ctx) { page = nullptr; }
    return page;
}

// The buffer holds the decoded bytes, with the stream's filters undone, and the caller must drop
// it.
fz_buffer* stream_or_null(fz_context* ctx, pdf_obj* stream) {
    fz_buffer* buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx) { buffer = pdf_load_stream(ctx, stream); }
    fz_catch(ctx) { buffer = nullptr; }
    return buffer;
}

// The rectangle stays in user space, y up and /Rotate not applied: /Rect [100 200 120 230] becomes
// x 100, y 200, 20 wide, 30 high, so top() is the lower edge.
QRectF user_rect(fz_context* ctx, pdf_obj* dict) {
    const fz_rect r = pdf_dict_get_rect(ctx, dict, PDF_NAME(Rect));
    return QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

// MuPDF converts either PDF text encoding to UTF-8; a missing key reads as an empty string.
QString text_of(fz_context* ctx, pdf_obj* dict, const char* key) {
    return QString::fromUtf8(pdf_to_text_string(ctx, pdf_dict_gets(ctx, dict, key)));
}

}  // namespace

std::vector<AnnotationRecord> read_annotations(const QString& path) {
    Context context;
    fz_context* ctx = context.ctx;
    const std::string file = path.toStdString();
    pdf_document* doc = open_for_objects(ctx, file);
    std::vector<AnnotationRecord> records;
    bool failed = false;
    const int pages = pdf_count_pages(ctx, doc);
    for (int i = 0; i < pages && !failed; ++i) {
        pdf_obj* page = page_object_or_null(ctx, doc, i);
        failed = !page;
        if (failed) break;
        pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
            pdf_obj* annot = pdf_array_get(ctx, annots, k);
            AnnotationRecord record;
            record.page = i;
            record.subtype =
                QString::fromLatin1(pdf_to_name(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype))));
            // Popups are read through their owner's /Popup; recording them here too would count
            // such notes twice.
            if (record.subtype == "Popup") continue;
            record.name = text_of(ctx, annot, "NM");
            record.author = text_of(ctx, annot, "T");
            record.contents = text_of(ctx, annot, "Contents");
            record.creation_date = text_of(ctx, annot, "CreationDate");
            record.modification_date = text_of(ctx, annot, "M");
            record.rect = user_rect(ctx, annot);
            record.flags = pdf_dict_get_int(ctx, annot, PDF_NAME(F));
            pdf_obj* popup = pdf_dict_get(ctx, annot, PDF_NAME(Popup));
            record.has_popup = pdf_is_dict(ctx, popup);
            if (record.has_popup) {
                // Neither side is resolved, so two references match when they name the same
                // object.
                record.popup_points_back =
                    pdf_objcmp(ctx, pdf_dict_get(ctx, popup, PDF_NAME(Parent)), annot) == 0;
                record.popup_rect = user_rect(ctx, popup);
            }
            records.push_back(record);
        }
    }
    pdf_drop_document(ctx, doc);
    if (failed) throw std::runtime_error("cannot read the pages of " + file);
    return records;
}

// Joins the decoded streams of each page without a separator, so the same bytes split differently
// over streams compare equal.
std::vector<QByteArray> page_contents(const QString& path) {
    Context context;
    fz_context* ctx = context.ctx;
    const std::string file = path.toStdString();
    pdf_document* doc = open_for_objects(ctx, file);
    std::vector<QByteArray> contents;
    bool failed = false;
    const int pages = pdf_count_pages(ctx, doc);
    for (int i = 0; i < pages && !failed; ++i) {
        QByteArray bytes;
        pdf_obj* page = page_object_or_null(ctx, doc, i);
        failed = !page;
        if (failed) break;
        pdf_obj* streams = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        // /Contents may be one stream or an array of them; a single one is handled as a list of
        // one.
        const int n = pdf_is_array(ctx, streams) ? pdf_array_len(ctx, streams) : 1;
        for (int k = 0; k < n && !failed; ++k) {
            pdf_obj* stream = pdf_is_array(ctx, streams) ? pdf_array_get(ctx, streams, k) : streams;
            fz_buffer* buffer = stream_or_null(ctx, stream);
            failed = !buffer;
            if (failed) break;
            unsigned char* data = nullptr;
            // data points into the buffer, so the bytes are copied before it is dropped.
            const size_t size = fz_buffer_storage(ctx, buffer, &data);
            bytes += QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
            fz_drop_buffer(ctx, buffer);
        }
        contents.push_back(bytes);
    }
    pdf_drop_document(ctx, doc);
    if (failed) throw std::runtime_error("cannot read the page contents of " + file);
    return contents;
}

}  // namespace tallimar::test
