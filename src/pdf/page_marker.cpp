#include "pdf/page_marker.h"

#include <mupdf/pdf.h>

#include <string>

#include "pdf/context.h"
#include "pdf/document.h"

namespace tallimar::pdf {

namespace {

// Control points of a quarter circle drawn as a cubic Bezier curve.
constexpr double bezier_kappa = 0.5522847498;
constexpr double box_half = mark_radius;

// Positions read from a hand-edited file can be anything; far off the page they are all the same,
// and kept within this range they stay plain numbers in the content stream.
double off_page_bounded(double units) { return units < -1e5 ? -1e5 : units > 1e5 ? 1e5 : units; }

struct Mark {
    double norm_x;
    double norm_y;
    const char* winansi_id;  // the id's bytes in WinAnsi
};

// Ids are digits and dots; anything WinAnsi cannot encode (possible in a hand-edited file) shows as '?'.
std::string winansi(const QString& text) {
    std::string bytes;
    for (const char32_t u : text.toStdU32String()) {
        const int byte = fz_windows_1252_from_unicode(int(u));
        bytes += byte > 0 ? char(byte) : '?';
    }
    return bytes;
}

void append_literal(fz_context* ctx, fz_buffer* buf, const char* bytes) {
    fz_append_byte(ctx, buf, '(');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
        if (*p == '(' || *p == ')' || *p == '\\') {
            fz_append_byte(ctx, buf, '\\');
            fz_append_byte(ctx, buf, *p);
        } else if (*p < 0x20 || *p >= 0x80) {
            fz_append_printf(ctx, buf, "\\%03o", *p);
        } else {
            fz_append_byte(ctx, buf, *p);
        }
    }
    fz_append_byte(ctx, buf, ')');
}

double text_width(fz_context* ctx, fz_font* font, const char* bytes) {
    double width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
        const int glyph = fz_encode_character(ctx, font, fz_unicode_from_windows_1252[*p]);
        width += fz_advance_glyph(ctx, font, glyph, 0);
    }
    return width;  // at size 1
}

// Draws the marks of one page. Called inside fz_try: no C++ objects live here. Everything is drawn in
// displayed page units (origin top-left, y down, own rotation applied): the stream first maps them
// back through the inverse of the page transform, which covers /Rotate, an offset MediaBox or
// CropBox and UserUnit alike.
void mark_page(fz_context* ctx, pdf_document* doc, int index, fz_font* font, pdf_obj* font_ref,
               const Mark* marks, size_t mark_count) {
    pdf_page* page = nullptr;
    fz_buffer* head = nullptr;
    fz_buffer* tail = nullptr;
    pdf_obj* contents = nullptr;
    fz_var(page);
    fz_var(head);
    fz_var(tail);
    fz_var(contents);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        pdf_flatten_inheritable_page_items(ctx, page->obj);

        fz_rect mediabox;
        fz_matrix ctm;
        pdf_page_transform(ctx, page, &mediabox, &ctm);
        const fz_rect shown = fz_transform_rect(mediabox, ctm);
        const double w = shown.x1 - shown.x0;
        const double h = shown.y1 - shown.y0;
        const fz_matrix to_user = fz_invert_matrix(fz_concat(ctm, fz_translate(-shown.x0, -shown.y0)));

        // Our font under a name the page's resources do not use yet.
        pdf_obj* resources = pdf_dict_get(ctx, page->obj, PDF_NAME(Resources));
        if (!pdf_is_dict(ctx, resources))
            resources = pdf_dict_put_dict(ctx, page->obj, PDF_NAME(Resources), 1);
        pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
        if (!pdf_is_dict(ctx, fonts)) fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
        char name[32];
        int suffix = 0;
        fz_snprintf(name, sizeof name, "TalMark");
        while (pdf_dict_gets(ctx, fonts, name)) fz_snprintf(name, sizeof name, "TalMark%d", ++suffix);
        pdf_dict_puts(ctx, fonts, name, font_ref);

        const double ascender = fz_font_ascender(ctx, font);
        tail = fz_new_buffer(ctx, 256 + 256 * mark_count);
        fz_append_printf(ctx, tail, "\nQ\nq\n%g %g %g %g %g %g cm\n", to_user.a, to_user.b, to_user.c,
                         to_user.d, to_user.e, to_user.f);
        for (size_t i = 0; i < mark_count; ++i) {
            const double x = off_page_bounded(marks[i].norm_x * w);
            const double y = off_page_bounded(marks[i].norm_y * h);
            const double r = mark_radius;
            const double k = bezier_kappa * r;
            fz_append_printf(ctx, tail, "1 0 0 rg 1 0 0 RG\n%g %g m\n", x + r, y);
            fz_append_printf(ctx, tail, "%g %g %g %g %g %g c\n", x + r, y + k, x + k, y + r, x, y + r);
            fz_append_printf(ctx, tail, "%g %g %g %g %g %g c\n", x - k, y + r, x - r, y + k, x - r, y);
            fz_append_printf(ctx, tail, "%g %g %g %g %g %g c\n", x - r, y - k, x - k, y - r, x, y - r);
            fz_append_printf(ctx, tail, "%g %g %g %g %g %g c\nb\n", x + k, y - r, x + r, y - k, x + r, y);

            // The id on one line, centred across the box and standing at its top edge; shrunk to
            // the box's width when it is wider, never cut.
            const double unit_width = text_width(ctx, font, marks[i].winansi_id);
            double size = mark_font_size;
            if (unit_width * size > 2 * box_half) size = 2 * box_half / unit_width;
            const double left = x - unit_width * size / 2;
            const double baseline = y - box_half + ascender * size;
            fz_append_printf(ctx, tail, "BT\n1 1 1 rg\n/%s %g Tf\n1 0 0 -1 %g %g Tm\n", name, size, left,
                             baseline);
            append_literal(ctx, tail, marks[i].winansi_id);
            fz_append_string(ctx, tail, " Tj\nET\n");
        }
        fz_append_string(ctx, tail, "Q\n");

        // The original streams run inside q ... Q so that whatever state they leave behind does not
        // reach our marks.
        head = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("q\n"), 2);
        contents = pdf_new_array(ctx, doc, 3);
        pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, doc, head, nullptr, 0));
        pdf_obj* original = pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
        if (pdf_is_array(ctx, original)) {
            const int n = pdf_array_len(ctx, original);
            for (int i = 0; i < n; ++i) pdf_array_push(ctx, contents, pdf_array_get(ctx, original, i));
        } else if (pdf_is_stream(ctx, original)) {
            pdf_array_push(ctx, contents, original);
        }
        pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, doc, tail, nullptr, 0));
        pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), contents);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, contents);
        fz_drop_buffer(ctx, tail);
        fz_drop_buffer(ctx, head);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

QByteArray mark_pdf(const QString& source_path, const PageMarks& marks) {
    fz_context* ctx = context();

    // Everything with a destructor is made before MuPDF runs.
    const std::string path = source_path.toStdString();
    std::vector<std::string> ids;
    std::map<int, std::vector<Mark>> plain;
    for (const auto& [index, points] : marks)
        for (const PointMark& point : points) ids.push_back(winansi(point.id));
    {
        size_t next = 0;
        for (const auto& [index, points] : marks) {
            std::vector<Mark>& page = plain[index];
            for (const PointMark& point : points)
                page.push_back({point.norm_x, point.norm_y, ids[next++].c_str()});
        }
    }
    const auto first = plain.begin();
    const auto last = plain.end();

    pdf_document* doc = nullptr;
    fz_font* font = nullptr;
    pdf_obj* font_ref = nullptr;
    fz_buffer* file = nullptr;
    bool failed = false;
    fz_var(doc);
    fz_var(font);
    fz_var(font_ref);
    fz_var(file);
    fz_var(failed);
    std::string message;
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path.c_str());
        if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document is protected by a password");
        font = fz_new_base14_font(ctx, "Helvetica-Bold");
        font_ref = pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN);
        const int page_count = pdf_count_pages(ctx, doc);
        for (auto it = first; it != last; ++it) {
            if (it->first < 0 || it->first >= page_count || it->second.empty()) continue;
            mark_page(ctx, doc, it->first, font, font_ref, it->second.data(), it->second.size());
        }
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        file = write_document_to_buffer(ctx, doc, options);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, font_ref);
        fz_drop_font(ctx, font);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) {
        fz_drop_buffer(ctx, file);
        throw PdfError(message);
    }
    return take_buffer(ctx, file);
}

}  // namespace tallimar::pdf
