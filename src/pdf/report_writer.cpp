/*
 * Page content is built first as plain PDF operators, one string per page, while a single
 * TextWriter sees each drawn string. Once all pages are complete the writer is prepared, and only
 * then does MuPDF code create the document, add the writer's fonts to shared resources, attach the
 * pages and save to a buffer. Widths come from TextLayout on the same filtered text, apart from
 * this path.
 */
#include "pdf/report_writer.h"

#include <mupdf/pdf.h>

#include <charconv>
#include <string>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/text_layout.h"
#include "pdf/text_writer.h"

namespace tallimar::pdf {

namespace {

// Fixed notation, since PDF numbers allow no exponent; 595.2756 becomes "595.276".
void append_number(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    out.append(buffer, result.ptr);
}

// Appends the text operators that draw string at its place.
void append_string(std::string& content, const PageString& string, TextWriter& writer) {
    if (drawable(string.text).empty()) return;
    // Tm replaces the text matrix outright, so strings need no order and don't inherit the
    // previous one's position.
    content += "1 0 0 1 ";
    append_number(content, string.x);
    content += ' ';
    append_number(content, string.y);
    content += " Tm ";
    content += writer.show(string.font, string.size, string.text);
    content += '\n';
}

}  // namespace

// Advances are in thousandths of an em: 5000 at size 10 gives 50 points.
double text_width(StandardFont font, double size, const QString& text) {
    return TextLayout::instance().lay_out(font, drawable(text)).advance * size / 1000.0;
}

QByteArray write_report_pdf(const ReportPdf& report) {
    fz_context* ctx = context();
    TextWriter writer;

    // A count of zero or less still yields one blank page.
    const int page_count = std::max(report.page_count, 1);
    std::vector<std::string> contents(page_count);
    for (std::string& content : contents) content = "0 g\nBT\n";
    for (const PageString& string : report.strings) {
        // Checked before indexing contents; the message counts pages from one.
        if (string.page < 0 || string.page >= page_count)
            throw PdfError("A report string lies on page " + std::to_string(string.page + 1) + " of " +
                           std::to_string(page_count));
        append_string(contents[string.page], string, writer);
    }
    for (std::string& content : contents) content += "ET\n";

    const std::string title = report.title.toStdString();
    const std::string producer = report_producer.toStdString();
    // Comes after the last show() and before add_fonts().
    writer.prepare();

    pdf_document* doc = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* info = nullptr;
    pdf_obj* page = nullptr;
    fz_buffer* content = nullptr;
    fz_buffer* file = nullptr;
    bool failed = false;
    // fz_try is built on setjmp: without fz_var, values assigned inside could be stale after an
    // error, and the cleanup would drop the wrong pointers.
    fz_var(doc);
    fz_var(resources);
    fz_var(info);
    fz_var(page);
    fz_var(content);
    fz_var(file);
    fz_var(failed);
    std::string message;
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        resources = pdf_add_new_dict(ctx, doc, 1);
        writer.add_fonts(ctx, doc, pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 4));
        const fz_rect mediabox = fz_make_rect(0, 0, float(a4_width), float(a4_height));
        for (const std::string& text : contents) {
            content = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()),
                                                     text.size());
            // This only creates the page object; inserting at -1 appends it to the page tree,
            // keeping the order of contents.
            page = pdf_add_page(ctx, doc, mediabox, 0, resources, content);
            pdf_insert_page(ctx, doc, -1, page);
            pdf_drop_obj(ctx, page);
            // Cleared so that fz_always doesn't drop it a second time if a later call fails.
            page = nullptr;
            fz_drop_buffer(ctx, content);
            content = nullptr;
        }
        info = pdf_add_new_dict(ctx, doc, 2);
        pdf_dict_put_text_string(ctx, info, PDF_NAME(Title), title.c_str());
        pdf_dict_put_text_string(ctx, info, PDF_NAME(Producer), producer.c_str());
        pdf_dict_put(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);

        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        options.do_compress_fonts = 1;
        options.do_garbage = 1;
        file = write_document_to_buffer(ctx, doc, options);
    }
    fz_always(ctx) {
        // Runs on success and failure alike; dropping null does nothing. The output buffer is left
        // out because it is still needed.
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, content);
        pdf_drop_obj(ctx, resources);
        pdf_drop_obj(ctx, info);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) {
        fz_drop_buffer(ctx, file);
        throw PdfError("Cannot write the report PDF: " + message);
    }
    return take_buffer(ctx, file);
}

}  // namespace tallimar::pdf
