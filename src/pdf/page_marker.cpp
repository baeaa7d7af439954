#include "pdf/page_marker.h"

#include <mupdf/pdf.h>

#include <string>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/report_writer.h"
#include "pdf/text_writer.h"

namespace tallimar::pdf {

namespace {

// Control points of a quarter circle drawn as a cubic Bezier curve.
constexpr double bezier_kappa = 0.5522847498;
constexpr double box_half = mark_radius;

// Positions read from a hand-edited file can be anything; far off the page they are all the same,
// and kept within this range they stay plain numbers in the content stream.
double off_page_bounded(double units) { return units < -1e5 ? -1e5 : units > 1e5 ? 1e5 : units; }

// The ids' fonts are named this, then a number; the report writer's operators name them with the
// placeholder byte, which each page replaces with a name its own resources do not use yet.
constexpr char font_placeholder = '\x01';
constexpr const char* font_prefix = "TalMark";

struct Mark {
    double norm_x;
    double norm_y;
    double size;       // of the id's text
    double width;      // of the id at that size
    const char* show;  // the operators that draw the id, fonts named with the placeholder
};

void append_with_prefix(fz_context* ctx, fz_buffer* buf, const char* operators, const char* prefix) {
    for (const char* p = operators; *p; ++p) {
        if (*p == font_placeholder)
            fz_append_string(ctx, buf, prefix);
        else
            fz_append_byte(ctx, buf, *p);
    }
}

// Draws the marks of one page. Called inside fz_try: no C++ objects live here. Everything is drawn in
// displayed page units (origin top-left, y down, own rotation applied): the stream first maps them
// back through the inverse of the page transform, which covers /Rotate, an offset MediaBox or
// CropBox and UserUnit alike.
void mark_page(fz_context* ctx, pdf_document* doc, int index, double ascender, pdf_obj* id_fonts,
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

        // Our fonts under names the page's resources do not use yet: one prefix for all of them.
        pdf_obj* resources = pdf_dict_get(ctx, page->obj, PDF_NAME(Resources));
        if (!pdf_is_dict(ctx, resources))
            resources = pdf_dict_put_dict(ctx, page->obj, PDF_NAME(Resources), 1);
        pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
        if (!pdf_is_dict(ctx, fonts)) fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
        const int id_font_count = pdf_dict_len(ctx, id_fonts);
        char prefix[32];
        char name[64];
        for (int attempt = 0;; ++attempt) {
            if (attempt == 0)
                fz_snprintf(prefix, sizeof prefix, "%s", font_prefix);
            else
                fz_snprintf(prefix, sizeof prefix, "%s%d_", font_prefix, attempt);
            int taken = 0;
            for (int i = 0; i < id_font_count; ++i) {
                fz_snprintf(name, sizeof name, "%s%s", prefix,
                            pdf_to_name(ctx, pdf_dict_get_key(ctx, id_fonts, i)) + 1);
                if (pdf_dict_gets(ctx, fonts, name)) ++taken;
            }
            if (taken == 0) break;
        }
        for (int i = 0; i < id_font_count; ++i) {
            fz_snprintf(name, sizeof name, "%s%s", prefix,
                        pdf_to_name(ctx, pdf_dict_get_key(ctx, id_fonts, i)) + 1);
            pdf_dict_puts(ctx, fonts, name, pdf_dict_get_val(ctx, id_fonts, i));
        }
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
            const double left = x - marks[i].width / 2;
            const double baseline = y - box_half + ascender * marks[i].size;
            fz_append_printf(ctx, tail, "BT\n1 1 1 rg\n1 0 0 -1 %g %g Tm\n", left, baseline);
            append_with_prefix(ctx, tail, marks[i].show, prefix);
            fz_append_string(ctx, tail, "\nET\n");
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

    // Everything with a destructor is made before MuPDF runs. The ids are drawn by the report
    // writer's text code: the standard bold font for digits and dots, embedded subsets for anything
    // else a hand-edited file may hold.
    const std::string path = source_path.toStdString();
    TextWriter writer(std::string(1, font_placeholder));
    std::vector<std::string> shows;
    std::vector<std::pair<double, double>> sizes;  // size and width of each id
    for (const auto& [index, points] : marks)
        for (const PointMark& point : points) {
            // The id on one line, centred across the box; shrunk to the box's width when it is
            // wider, never cut.
            const double unit_width = text_width(StandardFont::HelveticaBold, 1.0, point.id);
            double size = mark_font_size;
            if (unit_width * size > 2 * box_half) size = 2 * box_half / unit_width;
            sizes.emplace_back(size, unit_width * size);
            shows.push_back(writer.show(StandardFont::HelveticaBold, size, point.id));
        }
    writer.prepare();
    std::map<int, std::vector<Mark>> plain;
    {
        size_t next = 0;
        for (const auto& [index, points] : marks) {
            std::vector<Mark>& page = plain[index];
            for (const PointMark& point : points) {
                page.push_back(
                    {point.norm_x, point.norm_y, sizes[next].first, sizes[next].second, shows[next].c_str()});
                ++next;
            }
        }
    }
    const auto first = plain.begin();
    const auto last = plain.end();

    pdf_document* doc = nullptr;
    fz_font* font = nullptr;
    pdf_obj* id_fonts = nullptr;
    fz_buffer* file = nullptr;
    bool failed = false;
    fz_var(doc);
    fz_var(font);
    fz_var(id_fonts);
    fz_var(file);
    fz_var(failed);
    std::string message;
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path.c_str());
        if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document is protected by a password");
        font = fz_new_base14_font(ctx, "Helvetica-Bold");
        const double ascender = fz_font_ascender(ctx, font);
        id_fonts = pdf_new_dict(ctx, doc, 4);
        writer.add_fonts(ctx, doc, id_fonts);
        const int page_count = pdf_count_pages(ctx, doc);
        for (auto it = first; it != last; ++it) {
            if (it->first < 0 || it->first >= page_count || it->second.empty()) continue;
            mark_page(ctx, doc, it->first, ascender, id_fonts, it->second.data(), it->second.size());
        }
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        file = write_document_to_buffer(ctx, doc, options);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, id_fonts);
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
