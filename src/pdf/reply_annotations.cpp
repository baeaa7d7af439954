#include "pdf/reply_annotations.h"

#include <mupdf/pdf.h>

#include <QFile>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/run_limit_impl.h"

namespace tallimar::pdf {

namespace {

// One entry of a page's /Annots as MuPDF hands it out: the texts point into the document's own
// objects, which live as long as the document is open, so nothing is copied inside fz_try.
struct RawAnnotation {
    int object = 0;
    int in_reply_to = 0;
    bool group = false;
    const char* subtype = "";
    const char* name = "";
    const char* author = "";
    const char* contents = "";
    const char* modified = "";
    const char* state = "";
    const char* state_model = "";
};

// A text string, or a name where a writer put one in place of the text the key wants (/State).
const char* text_or_name(fz_context* ctx, pdf_obj* obj) {
    return pdf_is_name(ctx, obj) ? pdf_to_name(ctx, obj) : pdf_to_text_string(ctx, obj);
}

// Reads entry index of annots; false for an entry that is not an annotation dictionary or cannot be
// read. Every MuPDF call runs in here, inside fz_try.
bool read_entry(fz_context* ctx, pdf_obj* annots, int index, RawAnnotation* out) {
    bool ok = true;
    fz_var(ok);
    fz_try(ctx) {
        pdf_obj* entry = pdf_array_get(ctx, annots, index);
        pdf_obj* dict = pdf_resolve_indirect_chain(ctx, entry);
        // An entry that is no dictionary is passed over without an error: a file can hold many.
        ok = pdf_is_dict(ctx, dict);
        if (ok) {
            out->object = pdf_is_indirect(ctx, entry) ? pdf_to_num(ctx, entry) : 0;
            pdf_obj* irt = pdf_dict_get(ctx, dict, PDF_NAME(IRT));
            if (irt)
                out->in_reply_to = pdf_is_indirect(ctx, irt) && pdf_to_num(ctx, irt) > 0
                                       ? pdf_to_num(ctx, irt)
                                       : FileAnnotation::not_a_reference;
            out->group = pdf_name_eq(ctx, pdf_dict_gets(ctx, dict, "RT"), PDF_NAME(Group));
            out->subtype = pdf_dict_get_name(ctx, dict, PDF_NAME(Subtype));
            out->name = pdf_to_text_string(ctx, pdf_dict_gets(ctx, dict, "NM"));
            out->author = pdf_dict_get_text_string(ctx, dict, PDF_NAME(T));
            out->contents = pdf_dict_get_text_string(ctx, dict, PDF_NAME(Contents));
            out->modified = pdf_dict_get_text_string(ctx, dict, PDF_NAME(M));
            out->state = text_or_name(ctx, pdf_dict_gets(ctx, dict, "State"));
            out->state_model = text_or_name(ctx, pdf_dict_gets(ctx, dict, "StateModel"));
        }
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// A page's /Annots and its length, or the reason they cannot be read.
bool page_annotations(fz_context* ctx, pdf_document* doc, int page_index, pdf_obj** annots, int* count,
                      std::string* message) {
    bool ok = true;
    fz_var(ok);
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, doc, page_index);
        *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        *count = pdf_array_len(ctx, *annots);
    }
    fz_catch(ctx) {
        ok = false;
        *message = caught_message(ctx);
    }
    return ok;
}

QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

struct OpenDocument {
    fz_context* ctx;
    pdf_document* doc = nullptr;
    ~OpenDocument() { pdf_drop_document(ctx, doc); }
};

[[noreturn]] void cut_short() { throw PdfError("The reading of the comments was cut short."); }

}  // namespace

FileAnnotations read_file_annotations(const QString& path) {
    fz_context* ctx = context();
    const QByteArray file = QFile::encodeName(path);
    OpenDocument open{ctx};
    int page_count = 0;
    bool failed = false;
    std::string message;
    fz_var(failed);
    fz_var(page_count);
    fz_try(ctx) {
        open.doc = pdf_open_document(ctx, file.constData());
        if (pdf_needs_password(ctx, open.doc) && !pdf_authenticate_password(ctx, open.doc, ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document is protected by a password");
        page_count = pdf_count_pages(ctx, open.doc);
        if (page_count <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no pages");
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) {
        if (current_run_interrupted()) cut_short();
        throw PdfError(message);
    }

    FileAnnotations result;
    for (int page_index = 0; page_index < page_count; ++page_index) {
        if (current_run_interrupted()) cut_short();
        pdf_obj* annots = nullptr;
        int count = 0;
        if (!page_annotations(ctx, open.doc, page_index, &annots, &count, &message)) {
            if (current_run_interrupted()) cut_short();
            result.unreadable_pages.push_back({page_index, QString::fromStdString(message)});
            continue;
        }
        for (int i = 0; i < count; ++i) {
            RawAnnotation raw;
            if (!read_entry(ctx, annots, i, &raw)) {
                if (current_run_interrupted()) cut_short();
                ++result.damaged_annotations;
                continue;
            }
            if (qstrcmp(raw.subtype, "Popup") == 0) continue;
            result.annotations.push_back({page_index, raw.object, raw.in_reply_to, raw.group,
                                          text(raw.subtype), text(raw.name), text(raw.author),
                                          text(raw.contents), text(raw.modified), text(raw.state),
                                          text(raw.state_model)});
        }
    }
    if (current_run_interrupted()) cut_short();
    return result;
}

}  // namespace tallimar::pdf
