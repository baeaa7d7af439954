#include "pdf/report_writer.h"

#include <mupdf/pdf.h>
#include <mupdf/ucdn.h>

#include <QFile>
#include <array>
#include <charconv>
#include <map>
#include <string>

#include "pdf/context.h"
#include "pdf/document.h"

namespace tallimar::pdf {

namespace {

// Unicode fonts with Helvetica's metrics, one per style, from the font package the install script
// brings; MuPDF's built-in Noto fonts take over where they are missing or lack a character.
constexpr std::array<const char*, 3> liberation_files{"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                                      "LiberationSans-Italic.ttf"};
constexpr std::array<const char*, 2> liberation_folders{"/usr/share/fonts/truetype/liberation2/",
                                                        "/usr/share/fonts/truetype/liberation/"};
constexpr std::array<const char*, 3> base14_names{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"};

// Embedding a font this large (MuPDF's CJK font is about 26 MB) would swamp a report; such scripts
// use the non-embedded CJK fonts that PDF readers provide.
constexpr int max_embedded_font_bytes = 4 * 1024 * 1024;

enum class FontKind { Base14, Embedded, Cjk };

struct FontSlot {
    FontKind kind;
    fz_font* font;  // owned
    int cjk_ordering = 0;
    std::string resource;  // "F1" ...
};

bool is_control(char32_t u) { return u < 0x20 || u == 0x7f; }

void append_number(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    out.append(buffer, result.ptr);
}

void append_hex(std::string& out, unsigned value, int bytes) {
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = bytes * 8 - 4; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xf]);
}

bool cjk_script(int script, int* ordering) {
    switch (script) {
        case UCDN_SCRIPT_HAN:
        case UCDN_SCRIPT_BOPOMOFO:
            *ordering = FZ_ADOBE_GB;
            return true;
        case UCDN_SCRIPT_HIRAGANA:
        case UCDN_SCRIPT_KATAKANA:
            *ordering = FZ_ADOBE_JAPAN;
            return true;
        case UCDN_SCRIPT_HANGUL:
            *ordering = FZ_ADOBE_KOREA;
            return true;
        default:
            return false;
    }
}

// The fonts of one report, loaded on first use, each under its own resource name.
class FontBook {
public:
    explicit FontBook(fz_context* ctx) : ctx_(ctx) {}
    ~FontBook() {
        for (FontSlot& slot : slots_list_) fz_drop_font(ctx_, slot.font);
    }
    FontBook(const FontBook&) = delete;
    FontBook& operator=(const FontBook&) = delete;

    const std::vector<FontSlot>& font_slots() const { return slots_list_; }

    // Appends the text operators that draw text in style at its place.
    void append_string(std::string& content, const PageString& string) {
        std::u32string text;
        for (const char32_t u : string.text.toStdU32String())
            if (!is_control(u)) text.push_back(u);
        if (text.empty()) return;

        const int style = static_cast<int>(string.font);
        content += "1 0 0 1 ";
        append_number(content, string.x);
        content += ' ';
        append_number(content, string.y);
        content += " Tm";
        std::string operand;
        if (encode_winansi(text, operand)) {
            append_run(content, base14(style), string.size, operand);
            content += '\n';
            return;
        }
        // Runs of characters, each in the first font that has them; the text position moves on by
        // the widths of the run before, so the runs join up as one line.
        size_t start = 0;
        size_t current = unicode_font(style, text[0], SIZE_MAX);
        for (size_t i = 1; i <= text.size(); ++i) {
            const size_t next = i < text.size() ? unicode_font(style, text[i], current) : SIZE_MAX;
            if (next == current) continue;
            const std::u32string run = text.substr(start, i - start);
            const FontSlot& slot = slots_list_[current];
            append_run(content, current, string.size,
                       slot.kind == FontKind::Cjk ? encode_utf16(run) : encode_glyphs(slot.font, run));
            start = i;
            current = next;
        }
        content += '\n';
    }

private:
    static bool encode_winansi(const std::u32string& text, std::string& operand) {
        operand = "(";
        for (const char32_t u : text) {
            const int byte = fz_windows_1252_from_unicode(static_cast<int>(u));
            if (byte < 0) return false;
            if (byte == '(' || byte == ')' || byte == '\\') {
                operand += '\\';
                operand += static_cast<char>(byte);
            } else if (byte >= 0x80) {
                const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)),
                                      char('0' + (byte & 7))};
                operand.append(octal, 4);
            } else {
                operand += static_cast<char>(byte);
            }
        }
        operand += ')';
        return true;
    }

    std::string encode_glyphs(fz_font* font, const std::u32string& text) const {
        std::string operand = "<";
        for (const char32_t u : text) append_hex(operand, fz_encode_character(ctx_, font, int(u)), 2);
        operand += '>';
        return operand;
    }

    static std::string encode_utf16(const std::u32string& text) {
        std::string operand = "<";
        for (const char32_t u : text) {
            if (u >= 0x10000) {
                append_hex(operand, 0xd800 + ((u - 0x10000) >> 10), 2);
                append_hex(operand, 0xdc00 + ((u - 0x10000) & 0x3ff), 2);
            } else {
                append_hex(operand, u, 2);
            }
        }
        operand += '>';
        return operand;
    }

    size_t base14(int style) {
        const std::string key = std::string("base14:") + base14_names[style];
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        fz_context* ctx = ctx_;
        fz_font* font = nullptr;
        fz_var(font);
        fz_try(ctx) { font = fz_new_base14_font(ctx, base14_names[style]); }
        fz_catch(ctx) {
            throw PdfError("Cannot load the font " + std::string(base14_names[style]) + ": " +
                           caught_message(ctx_));
        }
        return add(key, FontSlot{FontKind::Base14, font, 0, {}});
    }

    // Regular, bold or italic Liberation Sans; null when the package is not installed.
    fz_font* liberation(int style) {
        const std::string key = std::string("liberation:") + liberation_files[style];
        if (const auto it = by_key_.find(key); it != by_key_.end()) return slots_list_[it->second].font;
        if (missing_.count(key)) return nullptr;
        for (const char* folder : liberation_folders) {
            const std::string path = std::string(folder) + liberation_files[style];
            if (!QFile::exists(QString::fromStdString(path))) continue;
            fz_context* ctx = ctx_;
            fz_font* font = nullptr;
            fz_var(font);
            fz_try(ctx) { font = fz_new_font_from_file(ctx, nullptr, path.c_str(), 0, 0); }
            fz_catch(ctx) { font = nullptr; }
            if (font) return slots_list_[add(key, FontSlot{FontKind::Embedded, font, 0, {}})].font;
        }
        missing_.insert({key, true});
        return nullptr;
    }

    size_t noto(int script) {
        const std::string key = "noto:" + std::to_string(script);
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        fz_context* ctx = ctx_;
        fz_font* font = nullptr;
        fz_var(font);
        fz_try(ctx) {
            int length = 0, subfont = 0;
            const unsigned char* data = fz_lookup_noto_font(ctx, script, FZ_LANG_UNSET, &length, &subfont);
            if (!data || length > max_embedded_font_bytes)
                data = fz_lookup_noto_font(ctx, UCDN_SCRIPT_LATIN, FZ_LANG_UNSET, &length, &subfont);
            if (!data) fz_throw(ctx, FZ_ERROR_GENERIC, "no built-in Unicode font");
            font = fz_new_font_from_memory(ctx, nullptr, data, length, subfont, 0);
        }
        fz_catch(ctx) { throw PdfError("Cannot load a Unicode font: " + caught_message(ctx_)); }
        return add(key, FontSlot{FontKind::Embedded, font, 0, {}});
    }

    size_t cjk(int ordering) {
        const std::string key = "cjk:" + std::to_string(ordering);
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        fz_context* ctx = ctx_;
        fz_font* font = nullptr;
        fz_var(font);
        fz_try(ctx) { font = fz_new_cjk_font(ctx, ordering); }
        fz_catch(ctx) { throw PdfError("Cannot load a CJK font: " + caught_message(ctx_)); }
        return add(key, FontSlot{FontKind::Cjk, font, ordering, {}});
    }

    // The font for one character: the style's Liberation font when it has it, else the font of the
    // run so far when that has it (blanks and punctuation stay in their run), else a font for the
    // character's script.
    size_t unicode_font(int style, char32_t u, size_t previous) {
        if (fz_font* preferred = liberation(style); preferred && fz_encode_character(ctx_, preferred, int(u)))
            return by_key_.at(std::string("liberation:") + liberation_files[style]);
        const int script = ucdn_get_script(u);
        if (previous != SIZE_MAX) {
            const FontSlot& slot = slots_list_[previous];
            const bool neutral = script == UCDN_SCRIPT_COMMON || script == UCDN_SCRIPT_INHERITED;
            if (slot.kind == FontKind::Cjk ? neutral : fz_encode_character(ctx_, slot.font, int(u)) != 0)
                return previous;
        }
        int ordering = 0;
        if (cjk_script(script, &ordering)) return cjk(ordering);
        return noto(script == UCDN_SCRIPT_COMMON || script == UCDN_SCRIPT_INHERITED ? UCDN_SCRIPT_LATIN
                                                                                    : script);
    }

    void append_run(std::string& content, size_t slot, double size, const std::string& operand) const {
        content += " /";
        content += slots_list_[slot].resource;
        content += ' ';
        append_number(content, size);
        content += " Tf ";
        content += operand;
        content += " Tj";
    }

    size_t add(const std::string& key, FontSlot slot) {
        slot.resource = "F" + std::to_string(slots_list_.size() + 1);
        by_key_[key] = slots_list_.size();
        slots_list_.push_back(std::move(slot));
        return slots_list_.size() - 1;
    }

    fz_context* ctx_;
    std::vector<FontSlot> slots_list_;
    std::map<std::string, size_t> by_key_;
    std::map<std::string, bool> missing_;
};

}  // namespace

QByteArray write_report_pdf(const ReportPdf& report) {
    fz_context* ctx = context();
    FontBook fonts(ctx);

    const int page_count = std::max(report.page_count, 1);
    std::vector<std::string> contents(page_count);
    for (std::string& content : contents) content = "0 g\nBT\n";
    for (const PageString& string : report.strings) {
        if (string.page < 0 || string.page >= page_count)
            throw PdfError("A report string lies on page " + std::to_string(string.page + 1) + " of " +
                           std::to_string(page_count));
        fonts.append_string(contents[string.page], string);
    }
    for (std::string& content : contents) content += "ET\n";

    const std::string title = report.title.toStdString();
    const std::string producer = report_producer.toStdString();
    const std::vector<FontSlot>& used_fonts = fonts.font_slots();

    pdf_document* doc = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* info = nullptr;
    pdf_obj* page = nullptr;
    fz_buffer* content = nullptr;
    fz_buffer* file = nullptr;
    bool failed = false;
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
        pdf_obj* font_dict = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), int(used_fonts.size()));
        for (const FontSlot& slot : used_fonts) {
            pdf_obj* font_ref = nullptr;
            switch (slot.kind) {
                case FontKind::Base14:
                    font_ref = pdf_add_simple_font(ctx, doc, slot.font, PDF_SIMPLE_ENCODING_LATIN);
                    break;
                case FontKind::Embedded:
                    font_ref = pdf_add_cid_font(ctx, doc, slot.font);
                    break;
                case FontKind::Cjk:
                    font_ref = pdf_add_cjk_font(ctx, doc, slot.font, slot.cjk_ordering, 0, 0);
                    break;
            }
            pdf_dict_puts_drop(ctx, font_dict, slot.resource.c_str(), font_ref);
        }
        const fz_rect mediabox = fz_make_rect(0, 0, float(a4_width), float(a4_height));
        for (const std::string& text : contents) {
            content = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()),
                                                     text.size());
            page = pdf_add_page(ctx, doc, mediabox, 0, resources, content);
            pdf_insert_page(ctx, doc, -1, page);
            pdf_drop_obj(ctx, page);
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
