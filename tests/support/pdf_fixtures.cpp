/*
 * Writes the PDFs that tests read, by two routes. Pages with simple content and scanned copies are
 * made through MuPDF with one shared context; text PDFs are put together as object strings and
 * pass through write_raw_pdf, which adds the numbering and the cross-reference table. The MuPDF
 * functions keep every handle outside fz_try, release it in fz_always and throw a C++ exception
 * only afterwards, since a MuPDF error leaves by longjmp and runs no destructors. Existing files
 * of the same name are replaced.
 */
#include "pdf_fixtures.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <QDir>
#include <QFile>
#include <stdexcept>
#include <string>

#include "fixture_context.h"

namespace tallimar::test {

fz_context* fixture_context() {
    // Made on the first call and kept until the process ends; if creation throws, the next call
    // tries again. No lock functions are passed, so the context must not be used from two threads
    // at once.
    static fz_context* ctx = [] {
        fz_context* c = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        if (!c) throw std::runtime_error("cannot create a MuPDF context for fixtures");
        fz_set_warning_callback(
            c, [](void*, const char*) {}, nullptr);
        return c;
    }();
    return ctx;
}

namespace {

void add_page(fz_context* ctx, pdf_document* doc, pdf_obj* font, const FixturePage& page, int number) {
    const float x0 = float(page.mediabox_origin.x());
    const float y0 = float(page.mediabox_origin.y());
    const fz_rect mediabox = fz_make_rect(x0, y0, x0 + float(page.width), y0 + float(page.height));
    fz_buffer* contents = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* page_obj = nullptr;
    fz_var(contents);
    fz_var(resources);
    fz_var(page_obj);
    fz_try(ctx) {
        contents = fz_new_buffer(ctx, 128);
        resources = pdf_new_dict(ctx, doc, 1);
        if (page.content) {
            const float top = mediabox.y1;
            // PDF measures y upwards, so positions are taken down from the top edge. On a
            // 792-point page with its origin at 0 the square's lower left corner is (10, 732) and
            // its centre (35, 757). content_square_centre relies on these numbers, so change both
            // together.
            fz_append_printf(ctx, contents, "q 0.25 g %g %g 50 50 re f Q\n", x0 + 10, top - 60);
            fz_append_printf(ctx, contents, "BT /Helv 12 Tf 1 0 0 1 %g %g Tm (Page %d) Tj ET\n", x0 + 10,
                             top - 80, number);
            pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
            pdf_dict_puts(ctx, fonts, "Helv", font);
        }
        page_obj = pdf_add_page(ctx, doc, mediabox, page.rotate, resources, contents);
        // -1 appends the page. The document holds references of its own, which is why the local
        // ones are dropped on success too.
        pdf_insert_page(ctx, doc, -1, page_obj);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, page_obj);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, contents);
    }
    // Passes the error on to the fz_try of write_document, which owns the document and turns the
    // error into an exception.
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// pages(i) gives page i of count; the whole document is written in one fz_try.
template <typename Pages>
QString write_document(const QString& folder, const QString& name, int count, Pages pages,
                       const pdf_write_options& options) {
    const QString path = QDir(folder).filePath(name);
    const QByteArray file = QFile::encodeName(path);
    fz_context* ctx = fixture_context();
    pdf_document* doc = nullptr;
    fz_font* helvetica = nullptr;
    pdf_obj* font = nullptr;
    bool failed = false;
    std::string message;
    // fz_var keeps values assigned inside fz_try dependable after a longjmp; without it fz_always
    // could see an old null and leak the handle.
    fz_var(doc);
    fz_var(helvetica);
    fz_var(font);
    fz_var(failed);
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        helvetica = fz_new_base14_font(ctx, "Helvetica");
        // One font object serves all the pages; add_page only refers to it, and it is dropped here
        // after the save.
        font = pdf_add_simple_font(ctx, doc, helvetica, PDF_SIMPLE_ENCODING_LATIN);
        for (int i = 0; i < count; ++i) add_page(ctx, doc, font, pages(i), i + 1);
        pdf_save_document(ctx, doc, file.constData(), &options);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, font);
        fz_drop_font(ctx, helvetica);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        failed = true;
        message = fz_caught_message(ctx);
    }
    if (failed) throw std::runtime_error("cannot write fixture " + path.toStdString() + ": " + message);
    return path;
}

pdf_write_options plain_options() {
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    return options;
}

}  // namespace

QString write_pdf(const QString& folder, const QString& name, const std::vector<FixturePage>& pages) {
    return write_document(
        folder, name, int(pages.size()), [&](int i) { return pages[size_t(i)]; }, plain_options());
}

QString write_pdf(const QString& folder, const QString& name, int count, const FixturePage& page) {
    return write_document(
        folder, name, count, [&](int) { return page; }, plain_options());
}

QString write_encrypted_pdf(const QString& folder, const QString& name, const QString& user_password,
                            const std::vector<FixturePage>& pages) {
    pdf_write_options options = plain_options();
    options.do_encrypt = PDF_ENCRYPT_AES_256;
    // -1 sets every permission bit, so the password is the only restriction on the file.
    options.permissions = -1;
    const QByteArray user = user_password.toUtf8();
    const QByteArray owner = user + "-owner";
    // The length must stay below the size of the field, because the last byte is needed for the
    // closing zero. The check runs before the copy, as qstrncpy would silently shorten the
    // password and the test could not open its file.
    if (user.size() >= int(sizeof options.upwd_utf8)) throw std::runtime_error("fixture password too long");
    qstrncpy(options.upwd_utf8, user.constData(), sizeof options.upwd_utf8);
    qstrncpy(options.opwd_utf8, owner.constData(), sizeof options.opwd_utf8);
    return write_document(
        folder, name, int(pages.size()), [&](int i) { return pages[size_t(i)]; }, options);
}

QString write_truncated_copy(const QString& source, const QString& folder, const QString& name,
                             qint64 keep_bytes) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + source.toStdString());
    // Reads at most keep_bytes; a larger value than the file's size copies it whole. A PDF's
    // startxref stands at its end, so a shorter copy loses the way to its cross-reference table.
    const QByteArray head = in.read(keep_bytes);
    const QString path = QDir(folder).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(head) != head.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QString write_damaged_pdf(const QString& folder, const QString& name) {
    // Only this header line is PDF. The 64 lines behind it hold no object, cross-reference table
    // or trailer, so even a reader that rebuilds a file by scanning for objects finds none.
    QByteArray bytes = "%PDF-1.7\n";
    for (int i = 0; i < 64; ++i) bytes += "\x01\x02 not an object \xfe\xff\n";
    const QString path = QDir(folder).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QPointF content_square_centre(const FixturePage& page) {
    // 35 points in from the MediaBox's top-left corner, then turned as the page's /Rotate turns it
    // (clockwise on display).
    const double w = page.width, h = page.height, c = 35;
    // The result is measured from the top left of the page as displayed, with y downwards, so the
    // MediaBox origin plays no part. For 612 by 792 points the centre is (35, 35) unturned, (757,
    // 35) at 90, (577, 757) at 180 and (35, 577) at 270.
    switch (page.rotate) {
        case 90:
            return {h - c, c};
        case 180:
            return {w - c, h - c};
        case 270:
            return {c, w - c};
        default:
            return {c, c};
    }
}

QString write_raw_pdf(const QString& folder, const QString& name, const QList<QByteArray>& objects) {
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The first one is 9, the length of the header line. The catalog must be the first in the
        // list, because the trailer names object 1 as /Root.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry has to be exactly 20 bytes long, since readers find entries by multiplication: ten
    // digits, then ten bytes including the blank before the line break. Offset 9 becomes
    // "0000000009 00000 n ". Entry 0 is the head of the free list, hence the sizes of one more
    // than the object count.
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QString write_text_pdf(const QString& folder, const QString& name,
                       const std::vector<std::vector<FixtureText>>& pages,
                       const QByteArray& catalog_entries) {
    return write_text_pdf(folder, name, pages, TextPdfOptions{catalog_entries, {}, false, {}});
}

QString write_text_pdf(const QString& folder, const QString& name,
                       const std::vector<std::vector<FixtureText>>& pages, const TextPdfOptions& options) {
    // Objects 1 to 4 are the catalog, the page node and the two fonts. After them each page takes
    // two, itself and its content: the page at index 2 is object 9 and its content object 10. The
    // loop below must append them in that order.
    const int first_page_object = 5;
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(first_page_object + 2 * int(i)) + " 0 R ";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R " + options.catalog_entries + " >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size())) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"};
    // Backslashes are doubled first; done last, that would also double the ones put before the
    // parentheses. "a(b" is shown as "(a\(b) Tj".
    const auto shown = [](QByteArray text) {
        return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ") Tj";
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        // The lists of origins and rotations may be shorter than the pages; a page beyond their
        // end gets (0, 0) and no rotation.
        const QPointF origin = i < options.origins.size() ? options.origins[i] : QPointF();
        QByteArray content;
        for (FixtureText line : pages[i]) {
            line.x += origin.x();
            const QByteArray text = line.text.toLatin1();
            // line.y counts down from the top of the page, while PDF counts up from the bottom. A
            // y of 72 becomes 720, or 820 when the page's origin lies at y = 100.
            const QByteArray y = QByteArray::number(792 - line.y + origin.y());
            // Normally a line is one string in Helvetica. Otherwise each character is a text
            // object of its own in Courier, written from the last to the first, so the stream's
            // order is the reverse of the reading order and only the positions tell it. At size 10
            // the third character stands 12 points right of the line's start.
            if (!options.glyph_by_glyph) {
                content += "BT /F1 " + QByteArray::number(line.size) + " Tf 1 0 0 1 " +
                           QByteArray::number(line.x) + " " + y + " Tm " + shown(text) + " ET\n";
                continue;
            }
            // Courier's every glyph is 0.6 em wide.
            for (qsizetype c = text.size() - 1; c >= 0; --c)
                content += "BT /F2 " + QByteArray::number(line.size) + " Tf 1 0 0 1 " +
                           QByteArray::number(line.x + 0.6 * line.size * double(c)) + " " + y + " Tm " +
                           shown(text.mid(c, 1)) + " ET\n";
        }
        const int rotate = i < options.rotations.size() ? options.rotations[i] : 0;
        const QByteArray box = QByteArray::number(origin.x()) + " " + QByteArray::number(origin.y()) + " " +
                               QByteArray::number(origin.x() + 612) + " " +
                               QByteArray::number(origin.y() + 792);
        // The MediaBox moves with the origin and the text was shifted by the same amount, so a
        // page looks the same wherever its origin lies.
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Rotate " +
                       QByteArray::number(rotate) +
                       " /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                       QByteArray::number(first_page_object + 2 * int(i) + 1) + " 0 R >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream";
    }
    return write_raw_pdf(folder, name, objects);
}

QString write_scanned_copy(const QString& source, const QString& folder, const QString& name, int dpi) {
    const QString path = QDir(folder).filePath(name);
    const QByteArray in = QFile::encodeName(source);
    const QByteArray out = QFile::encodeName(path);
    fz_context* ctx = fixture_context();
    pdf_document* original = nullptr;
    pdf_document* doc = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_image* image = nullptr;
    pdf_obj* image_obj = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* page_obj = nullptr;
    fz_buffer* contents = nullptr;
    bool failed = false;
    std::string message;
    fz_var(original);
    fz_var(doc);
    fz_var(pixmap);
    fz_var(image);
    fz_var(image_obj);
    fz_var(resources);
    fz_var(page_obj);
    fz_var(contents);
    fz_var(failed);
    fz_try(ctx) {
        original = pdf_open_document(ctx, in.constData());
        doc = pdf_create_document(ctx);
        const int count = pdf_count_pages(ctx, original);
        for (int i = 0; i < count; ++i) {
            // Renders the page in grey without alpha, already turned by its /Rotate, so the new
            // page needs no rotation. At 150 dpi a width of 612 points becomes 1275 pixels.
            pixmap = fz_new_pixmap_from_page_number(
                ctx, &original->super, i, fz_scale(dpi / 72.0f, dpi / 72.0f), fz_device_gray(ctx), 0);
            image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
            image_obj = pdf_add_image(ctx, doc, image);
            resources = pdf_new_dict(ctx, doc, 1);
            pdf_obj* images = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, images, "Im0", image_obj);
            // The page size comes from the pixels, not from the original page, so the image fills
            // it exactly even where rendering rounded: 1275 pixels at 150 dpi are 612 points
            // again.
            const float w = float(fz_pixmap_width(ctx, pixmap)) * 72.0f / float(dpi);
            const float h = float(fz_pixmap_height(ctx, pixmap)) * 72.0f / float(dpi);
            contents = fz_new_buffer(ctx, 64);
            fz_append_printf(ctx, contents, "q %g 0 0 %g 0 0 cm /Im0 Do Q\n", w, h);
            page_obj = pdf_add_page(ctx, doc, fz_make_rect(0, 0, w, h), 0, resources, contents);
            pdf_insert_page(ctx, doc, -1, page_obj);
            // Everything made for this page is released before the next one, so only one rendered
            // page is held at a time. Each handle is set to null at once, because fz_always drops
            // them again after a failure in a later round.
            pdf_drop_obj(ctx, page_obj);
            page_obj = nullptr;
            fz_drop_buffer(ctx, contents);
            contents = nullptr;
            pdf_drop_obj(ctx, resources);
            resources = nullptr;
            pdf_drop_obj(ctx, image_obj);
            image_obj = nullptr;
            fz_drop_image(ctx, image);
            image = nullptr;
            fz_drop_pixmap(ctx, pixmap);
            pixmap = nullptr;
        }
        pdf_write_options options = plain_options();
        pdf_save_document(ctx, doc, out.constData(), &options);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, page_obj);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
        pdf_drop_obj(ctx, image_obj);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pixmap);
        pdf_drop_document(ctx, doc);
        pdf_drop_document(ctx, original);
    }
    fz_catch(ctx) {
        failed = true;
        message = fz_caught_message(ctx);
    }
    if (failed) throw std::runtime_error("cannot write fixture " + path.toStdString() + ": " + message);
    return path;
}

}  // namespace tallimar::test
