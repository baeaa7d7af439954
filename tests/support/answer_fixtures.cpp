/*
 * Turns a list of answers into text annotations of an existing PDF. The Qt strings are first
 * copied into plain C strings, then a single fz_try opens the file, makes the annotations and
 * saves, and an error leaves as a C++ exception only after MuPDF's blocks have ended. The split
 * matters because a MuPDF error jumps out with longjmp, which runs no C++ destructors. Each new
 * annotation is remembered by its index, so a later answer can point at an earlier one.
 */
#include "answer_fixtures.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QFile>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fixture_context.h"

namespace tallimar::test {

namespace {

// The form of an answer used inside fz_try: nothing in it needs a destructor. The pointers are
// borrowed from the strings kept in add_answers and last only as long as those.
struct PlainAnswer {
    int page;
    const char* answers_name;
    int answers_entry;
    const char* name;
    const char* author;
    const char* contents;
    const char* modified;
    const char* state;
    const char* state_model;
    bool group;
};

// The annotation on any page whose /NM is name, or the note of the point whose id is name (its /NM
// the id, "#" and the point's key), or null. MuPDF style: call inside fz_try.
pdf_obj* annotation_named(fz_context* ctx, pdf_document* doc, const char* name) {
    const size_t length = strlen(name);
    const int pages = pdf_count_pages(ctx, doc);
    for (int p = 0; p < pages; ++p) {
        pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, p), PDF_NAME(Annots));
        for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
            pdf_obj* annot = pdf_resolve_indirect(ctx, pdf_array_get(ctx, annots, i));
            const char* own = pdf_to_text_string(ctx, pdf_dict_gets(ctx, annot, "NM"));
            // By then strncmp has matched length characters, so own[length] is at worst the
            // closing zero. The "#" keeps apart ids that begin alike: "p1" finds "p1#a" but not
            // "p12#a".
            if (!strcmp(own, name) || (!strncmp(own, name, length) && own[length] == '#')) return annot;
        }
    }
    return nullptr;
}

void put_text(fz_context* ctx, pdf_obj* dict, const char* key, const char* text) {
    if (*text) pdf_dict_puts_drop(ctx, dict, key, pdf_new_text_string(ctx, text));
}

}  // namespace

void add_answers(const QString& path, const std::vector<FixtureAnswer>& answers) {
    std::vector<std::string> texts;
    // Seven strings per answer, reserved up front: if texts grew, short strings would move along
    // with their inline storage and the c_str() pointers in plain would dangle.
    texts.reserve(answers.size() * 7);
    std::vector<PlainAnswer> plain;
    for (const FixtureAnswer& a : answers) {
        const auto keep = [&](const QString& s) { return texts.emplace_back(s.toStdString()).c_str(); };
        plain.push_back({a.page, keep(a.answers_name), a.answers_entry, keep(a.name), keep(a.author),
                         keep(a.contents), keep(a.modified), keep(a.state), keep(a.state_model), a.group});
    }
    std::vector<pdf_obj*> added(plain.size(), nullptr);
    const QByteArray file = QFile::encodeName(path);
    fz_context* ctx = fixture_context();
    pdf_document* doc = nullptr;
    pdf_page* page = nullptr;
    pdf_annot* annot = nullptr;
    bool failed = false;
    std::string message;
    fz_var(doc);
    fz_var(page);
    fz_var(annot);
    fz_var(failed);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, file.constData());
        for (size_t i = 0; i < plain.size(); ++i) {
            const PlainAnswer& a = plain[i];
            pdf_obj* target = nullptr;
            if (*a.answers_name) {
                target = annotation_named(ctx, doc, a.answers_name);
                if (!target) fz_throw(ctx, FZ_ERROR_GENERIC, "no annotation named %s", a.answers_name);
            } else if (a.answers_entry >= 0) {
                // The index must lie within the list. An entry not made yet is still null here,
                // and the annotation then gets no /IRT.
                target = added[size_t(a.answers_entry)];
            }
            page = pdf_load_page(ctx, doc, a.page);
            annot = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
            // Each note is 18 points square and sits 20 below the one before, so notes on one page
            // do not overlap: entry 2 spans 80 to 98.
            pdf_set_annot_rect(ctx, annot, fz_make_rect(40, 40 + 20 * float(i), 58, 58 + 20 * float(i)));
            pdf_set_annot_contents(ctx, annot, a.contents);
            if (*a.author) pdf_set_annot_author(ctx, annot, a.author);
            pdf_obj* obj = pdf_annot_obj(ctx, annot);
            // /IRT is a reference to the annotation's own object.
            if (target)
                pdf_dict_put_drop(ctx, obj, PDF_NAME(IRT),
                                  pdf_new_indirect(ctx, doc, pdf_obj_parent_num(ctx, target), 0));
            if (a.group) pdf_dict_puts(ctx, obj, "RT", PDF_NAME(Group));
            put_text(ctx, obj, "NM", a.name);
            put_text(ctx, obj, "State", a.state);
            put_text(ctx, obj, "StateModel", a.state_model);
            // Last, so that no other change of the annotation stamps its own date over it.
            if (*a.modified)
                put_text(ctx, obj, "M", a.modified);
            else
                pdf_dict_del(ctx, obj, PDF_NAME(M));
            added[i] = obj;
            pdf_update_page(ctx, page);
            pdf_drop_annot(ctx, annot);
            // Reset after the drop, because fz_always drops whatever is still set, and a later
            // failure would otherwise release this annotation twice.
            annot = nullptr;
            fz_drop_page(ctx, &page->super);
            page = nullptr;
        }
        pdf_write_options options = pdf_default_write_options;
        options.do_incremental = pdf_can_be_saved_incrementally(ctx, doc);
        pdf_save_document(ctx, doc, file.constData(), &options);
    }
    fz_always(ctx) {
        pdf_drop_annot(ctx, annot);
        fz_drop_page(ctx, page ? &page->super : nullptr);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        failed = true;
        message = fz_caught_message(ctx);
    }
    if (failed) throw std::runtime_error("cannot add the answers: " + message);
}

}  // namespace tallimar::test
