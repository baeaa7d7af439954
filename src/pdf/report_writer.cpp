#include "pdf/report_writer.h"

#include <mupdf/pdf.h>
#include <mupdf/ucdn.h>

#include <QFile>
#include <array>
#include <charconv>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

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

// A glyph of a loaded font: its id (0 when the font lacks the character) and its advance in
// thousandths of an em as the written font's width table holds it. MuPDF truncates the advance to
// whole thousandths there, and readers space glyphs by that table.
struct Glyph {
    int id = 0;
    int width = 0;
};

struct LoadedFont {
    FontKind kind;
    fz_font* font;  // owned by the cache
    int cjk_ordering = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
};

// Characters [begin, end) of a string, drawn in one font of the cache.
struct Run {
    size_t font;
    size_t begin;
    size_t end;
};

bool is_control(char32_t u) { return u < 0x20 || u == 0x7f; }

// The characters of a string that are drawn: control characters have no glyph and no width.
std::u32string drawable(const QString& text) {
    std::u32string out;
    for (const char32_t u : text.toStdU32String())
        if (!is_control(u)) out.push_back(u);
    return out;
}

bool winansi(const std::u32string& text) {
    for (const char32_t u : text)
        if (fz_windows_1252_from_unicode(static_cast<int>(u)) < 0) return false;
    return true;
}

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

// Both calls can allocate, and so fail.
Glyph look_up_glyph(fz_context* ctx, fz_font* font, char32_t u) {
    int id = 0;
    float advance = 0;
    bool failed = false;
    std::string message;
    fz_var(id);
    fz_var(advance);
    fz_var(failed);
    fz_try(ctx) {
        id = fz_encode_character(ctx, font, static_cast<int>(u));
        advance = fz_advance_glyph(ctx, font, id, 0);
    }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed) throw PdfError("Cannot look up a character in a font: " + message);
    return {id, static_cast<int>(advance * 1000)};
}

// The fonts that reports are drawn in, loaded on first use and kept for the life of the process.
// Measuring a line for wrapping and drawing it take their fonts from here, so both pick the same
// font for every character; loading a font file for each measured line would cost more than the
// whole layout. Like the process's one MuPDF context, it serves one thread.
class FontCache {
public:
    static FontCache& instance() {
        static FontCache* const cache = new FontCache(context());  // fonts live as long as the context
        return *cache;
    }

    const LoadedFont& font(size_t index) const { return fonts_[index]; }

    // The runs text is drawn in: all of it in the style's standard font when WinAnsi can encode it,
    // otherwise runs of characters, each in the first font that has them.
    std::vector<Run> runs(int style, const std::u32string& text) {
        if (text.empty()) return {};
        if (winansi(text)) return {{base14(style), 0, text.size()}};
        std::vector<Run> out;
        size_t start = 0;
        size_t current = unicode_font(style, text[0], SIZE_MAX);
        for (size_t i = 1; i <= text.size(); ++i) {
            const size_t next = i < text.size() ? unicode_font(style, text[i], current) : SIZE_MAX;
            if (next == current) continue;
            out.push_back({current, start, i});
            start = i;
            current = next;
        }
        return out;
    }

    Glyph glyph(size_t index, char32_t u) {
        LoadedFont& loaded = fonts_[index];
        if (const auto it = loaded.glyphs.find(u); it != loaded.glyphs.end()) return it->second;
        const Glyph found = look_up_glyph(ctx_, loaded.font, u);
        loaded.glyphs.emplace(u, found);
        return found;
    }

private:
    explicit FontCache(fz_context* ctx) : ctx_(ctx) {}

    size_t base14(int style) {
        const std::string key = std::string("base14:") + base14_names[style];
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        fz_context* ctx = ctx_;
        fz_font* font = nullptr;
        bool failed = false;
        std::string message;
        fz_var(font);
        fz_var(failed);
        fz_try(ctx) { font = fz_new_base14_font(ctx, base14_names[style]); }
        fz_catch(ctx) {
            failed = true;
            message = caught_message(ctx);
        }
        if (failed)
            throw PdfError("Cannot load the font " + std::string(base14_names[style]) + ": " + message);
        return add(key, FontKind::Base14, font, 0);
    }

    // The index of regular, bold or italic Liberation Sans; SIZE_MAX when the package is not installed.
    size_t liberation(int style) {
        const std::string key = std::string("liberation:") + liberation_files[style];
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        for (const char* folder : liberation_folders) {
            const std::string path = std::string(folder) + liberation_files[style];
            if (!QFile::exists(QString::fromStdString(path))) continue;
            fz_context* ctx = ctx_;
            fz_font* font = nullptr;
            fz_var(font);
            fz_try(ctx) { font = fz_new_font_from_file(ctx, nullptr, path.c_str(), 0, 0); }
            fz_catch(ctx) { font = nullptr; }
            if (font) return add(key, FontKind::Embedded, font, 0);
        }
        by_key_[key] = SIZE_MAX;
        return SIZE_MAX;
    }

    size_t noto(int script) {
        const std::string key = "noto:" + std::to_string(script);
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        fz_context* ctx = ctx_;
        fz_font* font = nullptr;
        bool failed = false;
        std::string message;
        fz_var(font);
        fz_var(failed);
        fz_try(ctx) {
            int length = 0, subfont = 0;
            const unsigned char* data = fz_lookup_noto_font(ctx, script, FZ_LANG_UNSET, &length, &subfont);
            if (!data || length > max_embedded_font_bytes)
                data = fz_lookup_noto_font(ctx, UCDN_SCRIPT_LATIN, FZ_LANG_UNSET, &length, &subfont);
            if (!data) fz_throw(ctx, FZ_ERROR_GENERIC, "no built-in Unicode font");
            font = fz_new_font_from_memory(ctx, nullptr, data, length, subfont, 0);
        }
        fz_catch(ctx) {
            failed = true;
            message = caught_message(ctx);
        }
        if (failed) throw PdfError("Cannot load a Unicode font: " + message);
        return add(key, FontKind::Embedded, font, 0);
    }

    size_t cjk(int ordering) {
        const std::string key = "cjk:" + std::to_string(ordering);
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        fz_context* ctx = ctx_;
        fz_font* font = nullptr;
        bool failed = false;
        std::string message;
        fz_var(font);
        fz_var(failed);
        fz_try(ctx) { font = fz_new_cjk_font(ctx, ordering); }
        fz_catch(ctx) {
            failed = true;
            message = caught_message(ctx);
        }
        if (failed) throw PdfError("Cannot load a CJK font: " + message);
        return add(key, FontKind::Cjk, font, ordering);
    }

    // The font for one character: the style's Liberation font when it has it, else the font of the
    // run so far when that has it (blanks and punctuation stay in their run), else a font for the
    // character's script.
    size_t unicode_font(int style, char32_t u, size_t previous) {
        if (const size_t preferred = liberation(style); preferred != SIZE_MAX && glyph(preferred, u).id)
            return preferred;
        const int script = ucdn_get_script(u);
        if (previous != SIZE_MAX) {
            const bool neutral = script == UCDN_SCRIPT_COMMON || script == UCDN_SCRIPT_INHERITED;
            if (fonts_[previous].kind == FontKind::Cjk ? neutral : glyph(previous, u).id != 0)
                return previous;
        }
        int ordering = 0;
        if (cjk_script(script, &ordering)) return cjk(ordering);
        return noto(script == UCDN_SCRIPT_COMMON || script == UCDN_SCRIPT_INHERITED ? UCDN_SCRIPT_LATIN
                                                                                    : script);
    }

    size_t add(const std::string& key, FontKind kind, fz_font* font, int cjk_ordering) {
        fonts_.push_back({kind, font, cjk_ordering, {}});
        by_key_[key] = fonts_.size() - 1;
        return fonts_.size() - 1;
    }

    fz_context* ctx_;
    std::deque<LoadedFont> fonts_;
    std::map<std::string, size_t> by_key_;  // SIZE_MAX for a font that is not installed
};

// The fonts one report uses, each under its own resource name in order of first use.
class ReportFonts {
public:
    const std::string& resource(size_t font) {
        const auto [it, added] = resources_.try_emplace(font);
        if (added) {
            it->second = "F" + std::to_string(resources_.size());
            used_.push_back(font);
        }
        return it->second;
    }
    const std::vector<size_t>& used() const { return used_; }

private:
    std::map<size_t, std::string> resources_;
    std::vector<size_t> used_;
};

std::string winansi_operand(const std::u32string& text) {
    std::string operand = "(";
    for (const char32_t u : text) {
        const int byte = fz_windows_1252_from_unicode(static_cast<int>(u));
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
    return operand;
}

std::string utf16_operand(const std::u32string& text) {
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

// Appends the text operators that draw string at its place; the text position moves on by the
// widths of each run, so the runs join up as one line.
void append_string(std::string& content, const PageString& string, FontCache& cache, ReportFonts& fonts) {
    const std::u32string text = drawable(string.text);
    if (text.empty()) return;
    content += "1 0 0 1 ";
    append_number(content, string.x);
    content += ' ';
    append_number(content, string.y);
    content += " Tm";
    for (const Run& run : cache.runs(static_cast<int>(string.font), text)) {
        const std::u32string part = text.substr(run.begin, run.end - run.begin);
        std::string operand;
        switch (cache.font(run.font).kind) {
            case FontKind::Base14:
                operand = winansi_operand(part);
                break;
            case FontKind::Cjk:
                operand = utf16_operand(part);
                break;
            case FontKind::Embedded:
                operand = "<";
                for (const char32_t u : part) append_hex(operand, unsigned(cache.glyph(run.font, u).id), 2);
                operand += '>';
                break;
        }
        content += " /";
        content += fonts.resource(run.font);
        content += ' ';
        append_number(content, string.size);
        content += " Tf ";
        content += operand;
        content += " Tj";
    }
    content += '\n';
}

}  // namespace

double text_width(StandardFont font, double size, const QString& text) {
    FontCache& cache = FontCache::instance();
    const std::u32string chars = drawable(text);
    long thousandths = 0;
    for (const Run& run : cache.runs(static_cast<int>(font), chars))
        for (size_t i = run.begin; i < run.end; ++i) thousandths += cache.glyph(run.font, chars[i]).width;
    return double(thousandths) * size / 1000.0;
}

QByteArray write_report_pdf(const ReportPdf& report) {
    fz_context* ctx = context();
    FontCache& cache = FontCache::instance();
    ReportFonts fonts;

    const int page_count = std::max(report.page_count, 1);
    std::vector<std::string> contents(page_count);
    for (std::string& content : contents) content = "0 g\nBT\n";
    for (const PageString& string : report.strings) {
        if (string.page < 0 || string.page >= page_count)
            throw PdfError("A report string lies on page " + std::to_string(string.page + 1) + " of " +
                           std::to_string(page_count));
        append_string(contents[string.page], string, cache, fonts);
    }
    for (std::string& content : contents) content += "ET\n";

    const std::string title = report.title.toStdString();
    const std::string producer = report_producer.toStdString();
    // Resource names and fonts in plain arrays: nothing with a destructor is made inside fz_try.
    const std::vector<size_t>& used_fonts = fonts.used();
    std::vector<const char*> resource_names;
    std::vector<const LoadedFont*> loaded_fonts;
    for (const size_t font : used_fonts) {
        resource_names.push_back(fonts.resource(font).c_str());
        loaded_fonts.push_back(&cache.font(font));
    }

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
        for (size_t i = 0; i < loaded_fonts.size(); ++i) {
            const LoadedFont& slot = *loaded_fonts[i];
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
            pdf_dict_puts_drop(ctx, font_dict, resource_names[i], font_ref);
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
