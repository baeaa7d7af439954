// The text lines of a page, for the exports that quote the text at a point.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "pdf/document_impl.h"
#include "pdf/ocr_text.h"
#include "pdf/run_limit_impl.h"

namespace tallimar::pdf {

// Runs the page through a structured-text device and hands the result to the caller, who must drop
// it. Errors are rethrown through MuPDF, so call this only inside an fz_try, as text_lines does.
fz_stext_page* Document::Impl::read_text(int page_index, const fz_stext_options* options) const {
    fz_context* ctx = context();
    // Loaded before the try: if this fails, nothing is held yet and the error goes straight to the
    // caller's fz_try.
    fz_page* page = fz_load_page(ctx, doc, page_index);
    fz_stext_page* text = nullptr;
    fz_device* device = nullptr;
    fz_var(text);
    fz_var(device);
    fz_try(ctx) {
        text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
        device = fz_new_stext_device(ctx, text, options);
        // An aborted cookie makes the run end early without an error, so the text may be
        // incomplete although nothing was thrown. The identity matrix keeps the text in page
        // units.
        fz_run_page(ctx, page, device, fz_identity, current_cookie());
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_drop_stext_page(ctx, text);
        fz_rethrow(ctx);
    }
    return text;
}

std::vector<Document::TextLine> Document::text_lines(int page_index) const {
    if (page_index < 0 || page_index >= page_count())
        throw PdfError(QString("The document has no page %1").arg(page_index + 1).toStdString());
    const fz_rect& bounds = impl_->bounds(page_index);
    // broken() has no range check and holds entries only for pages read so far, so page_index must
    // be known by this point.
    if (impl_->pages->broken(page_index)) return {};

    fz_context* ctx = context();
    fz_stext_page* text = nullptr;
    bool failed = false;
    std::string message;
    fz_var(text);
    fz_var(failed);
    fz_try(ctx) { text = impl_->read_text(page_index, nullptr); }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    // A run that was stopped leaves partial text and no error; it is reported as a failure instead
    // of passing for the whole page.
    if (!failed && current_run_interrupted()) {
        failed = true;
        message = "the reading was cut short";
    }
    // Walking the finished text does not call into MuPDF's error handling.
    std::vector<TextLine> lines;
    if (!failed) {
        for (fz_stext_block* block = text->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                std::u32string chars;
                for (fz_stext_char* c = line->first_char; c; c = c->next)
                    if (c->c > 0 && c->c <= 0x10FFFF) chars += char32_t(c->c);
                const fz_rect& r = line->bbox;
                // Boxes are moved so that the page's top-left corner is the origin: with bounds
                // starting at x0 = 10, a line at x = 110 is given at 100.
                lines.push_back({QString::fromStdU32String(chars),
                                 QRectF(r.x0 - bounds.x0, r.y0 - bounds.y0, r.x1 - r.x0, r.y1 - r.y0),
                                 QPointF(line->dir.x, line->dir.y)});
            }
        }
    }
    // Dropped before the throw below, so that neither path leaks it; null after a failed read is
    // accepted.
    fz_drop_stext_page(ctx, text);
    if (failed)
        throw PdfError(QString("Cannot read the text of page %1: %2")
                           .arg(page_index + 1)
                           .arg(QString::fromStdString(message))
                           .toStdString());
    // Recognized text stands in only when the page yields no line of its own; the two are never
    // mixed.
    if (lines.empty())
        if (const auto recognized = recognized_text(page_index))
            for (const RecognizedLine& line : recognized->lines) lines.push_back({line.text(), line.bounds});
    return lines;
}

// Computed on the first call and kept in impl_; the reference points into it.
const QString& Document::content_fingerprint() const {
    if (!impl_->fingerprint) impl_->fingerprint = pdf::content_fingerprint(path_);
    return *impl_->fingerprint;
}

std::shared_ptr<const RecognizedPage> Document::recognized_text(int page_index) const {
    if (page_index < 0 || page_index >= page_count()) return nullptr;
    return RecognizedTextCache::shared().load(content_fingerprint(), page_index);
}

int Document::page_rotation(int page_index) const {
    if (page_index < 0 || page_index >= page_count()) return 0;
    fz_context* ctx = context();
    pdf_document* pdf = pdf_specifics(ctx, impl_->doc);
    if (!pdf) return 0;
    int rotation = 0;
    fz_var(rotation);
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, pdf, page_index);
        // Looked up through the parent nodes too, since a page may inherit /Rotate from the page
        // tree.
        rotation = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    }
    fz_catch(ctx) { rotation = 0; }
    // MuPDF turns by the nearest quarter, in either direction.
    rotation = ((rotation % 360) + 360) % 360;
    // Adding 45 before the division rounds to the nearest quarter, and % 4 wraps a full turn: -90
    // became 270 above and stays 270, while 350 gives 395 / 90 = 4, hence 0.
    return (rotation + 45) / 90 % 4 * 90;
}

}  // namespace tallimar::pdf
