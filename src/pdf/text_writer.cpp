/*
 * Turns strings into PDF text operators and later supplies the font objects those operators name.
 * TextWriter::show takes a laid-out line from TextLayout, writes its glyphs as operands and notes
 * in used_ which embedded glyphs it drew. From those notes prepare makes subsets, widths and text
 * maps, and add_fonts puts them into the document. The order matters: a show after prepare could
 * draw glyphs the subset lacks, and add_fonts reads what prepare stored.
 */
#include "pdf/text_writer.h"

#include <QtGlobal>
#include <charconv>
#include <cmath>
#include <set>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/font_subset.h"
#include "pdf/text_layout.h"

namespace tallimar::pdf {

namespace {

// to_chars ignores the locale and the fixed format has no exponent, so the result is a plain PDF
// number with at most three decimals: 12.500 becomes 12.5 and 700.000 becomes 700.
void append_number(std::string& out, double value) {
    if (std::abs(value) < 0.0005) value = 0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string_view digits(buffer, size_t(result.ptr - buffer));
    // Trailing zeros carry nothing and every report line has a few numbers.
    if (digits.find('.') != std::string_view::npos) {
        while (digits.back() == '0') digits.remove_suffix(1);
        if (digits.back() == '.') digits.remove_suffix(1);
    }
    if (digits == "-0") digits = "0";
    out.append(digits);
}

// Digits go out high first and zero-padded: with bytes = 2 the shifts are 12, 8, 4 and 0, so 0x2A
// gives 002A. Bits above that width are dropped.
void append_hex(std::string& out, unsigned value, int bytes) {
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = bytes * 8 - 4; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xf]);
}

void append_utf16(std::string& out, const std::u32string& text) {
    for (const char32_t u : text) {
        if (u >= 0x10000) {
            // Characters beyond the 16-bit range need a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, whose upper bits give D83D and lower ten bits DE00.
            append_hex(out, 0xd800 + ((u - 0x10000) >> 10), 2);
            append_hex(out, 0xdc00 + ((u - 0x10000) & 0x3ff), 2);
        } else {
            append_hex(out, u, 2);
        }
    }
}

std::string winansi_operand(const std::vector<LaidGlyph>& glyphs) {
    std::string operand = "(";
    for (const LaidGlyph& glyph : glyphs) {
        const unsigned byte = glyph.id;
        // Unescaped, these could end the literal string early or swallow the character after them.
        if (byte == '(' || byte == ')' || byte == '\\') {
            operand += '\\';
            operand += char(byte);
        } else if (byte >= 0x80) {
            // Three octal digits in full, so that a digit following in the text is not read as
            // part of the escape: 0xE9 becomes \351. The array has no terminator, hence the
            // explicit length in append.
            const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)),
                                  char('0' + (byte & 7))};
            operand.append(octal, 4);
        } else {
            operand += char(byte);
        }
    }
    operand += ')';
    return operand;
}

// A ToUnicode CMap from two-byte glyph ids to the text each glyph stands for.
std::string to_unicode_cmap(const std::map<unsigned, std::u32string>& text_of_glyph) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // The pointers refer to the caller's map, which stays unchanged during the call. Glyphs with
    // empty text get no entry, since the first glyph of their cluster carries the characters.
    std::vector<std::pair<unsigned, const std::u32string*>> entries;
    for (const auto& [glyph, text] : text_of_glyph)
        if (!text.empty()) entries.emplace_back(glyph, &text);
    // At most 100 entries in one block.
    for (size_t start = 0; start < entries.size(); start += 100) {
        // 250 entries make blocks of 100, 100 and 50, and the count written before a block must
        // match its lines.
        const size_t end = std::min(entries.size(), start + 100);
        out += std::to_string(end - start) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            out += '<';
            append_hex(out, entries[i].first, 2);
            out += "> <";
            append_utf16(out, *entries[i].second);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Six capital letters that name a subset, from the glyphs it holds, so that different subsets of
// one font never share a name and the same report always gives the same file.
std::string subset_tag(const std::string& name, const std::map<unsigned, std::u32string>& glyphs) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and the tag
    // would differ between platforms.
    for (const char c : name) mix(uint8_t(c));
    // The map yields glyph ids in ascending order, so the order of drawing does not affect the
    // tag.
    for (const auto& [glyph, text] : glyphs) mix(glyph);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

}  // namespace

// The reference points into a vector that may move its elements when another font is added, so use
// it at once and do not keep it across a further call.
TextWriter::UsedFont& TextWriter::used(size_t font) {
    for (UsedFont& u : used_)
        if (u.font == font) return u;
    used_.push_back({font, prefix_ + std::to_string(used_.size() + 1), {}, {}, {}, {}, {}});
    return used_.back();
}

std::string TextWriter::show(StandardFont style, double size, const QString& text) {
    TextLayout& layout = TextLayout::instance();
    const LaidLine line = layout.lay_out(style, drawable(text));
    if (!line.missing.empty()) {
        QString codes;
        for (const char32_t u : line.missing)
            codes += QString(" U+%1")
                         .arg(uint(u), u > 0xffff ? 6 : 4, 16, QChar('0'))
                         .toUpper()
                         .replace("U+", "U+");
        qWarning("No installed font has these characters of report text; they are drawn as a box:%s",
                 qPrintable(codes));
    }
    std::string out;
    // A line that is one base-14 run needs no positioning: the reader advances by the font's own
    // widths. Nothing goes into text_of_glyph, as prepare makes no subset or text map for such a
    // font.
    if (line.runs.size() == 1 && layout.font(line.runs[0].font).kind == FontKind::Base14) {
        out += '/';
        out += used(line.runs[0].font).resource;
        out += ' ';
        append_number(out, size);
        out += " Tf ";
        out += winansi_operand(line.runs[0].glyphs);
        out += " Tj ";
        return out;
    }

    // Every glyph at its place in the visual line, in thousandths of an em from the line's start.
    struct Placed {
        size_t font;
        const LaidGlyph* glyph;
        double x;
    };
    // Holds pointers into line, which must outlive it. The sort below is stable so that glyphs of
    // one cluster, which share an index, keep their visual order.
    std::vector<Placed> placed;
    double pen = 0;
    for (const GlyphRun& run : line.runs)
        for (const LaidGlyph& glyph : run.glyphs) {
            placed.push_back({run.font, &glyph, pen + glyph.x_offset});
            pen += glyph.advance;
        }
    // Readers string glyphs together in the order they are shown, so they are shown in logical order,
    // each moved to its visual place: right-to-left text reads back as typed, not mirrored.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.glyph->index < b.glyph->index; });

    size_t current_font = no_font;
    double rise = 0;
    double at = 0;  // where the text position stands
    // Two right-to-left glyphs with advances 500 and 600 stand at x = 600 and x = 0. The first is
    // preceded by -600, moving right, and leaves at = 1100; the second is preceded by 1100, moving
    // back, and leaves at = 600. The closing -500 then brings the position to the line's end at
    // 1100.
    for (const Placed& p : placed) {
        const LaidGlyph& glyph = *p.glyph;
        // Ts takes text space units, not thousandths: an offset of 200 at size 10 is a rise of 2.
        const double glyph_rise = glyph.y_offset * size / 1000.0;
        // Tf and Ts cannot stand inside a TJ array, so a change of font or rise closes the open
        // array and starts another. The text position carries over, so at stays valid.
        if (p.font != current_font || std::abs(glyph_rise - rise) > 0.0005) {
            if (current_font != no_font) out += "] TJ ";
            if (p.font != current_font) {
                out += '/';
                out += used(p.font).resource;
                out += ' ';
                append_number(out, size);
                out += " Tf ";
                current_font = p.font;
            }
            if (std::abs(glyph_rise - rise) > 0.0005) {
                append_number(out, glyph_rise);
                out += " Ts ";
                rise = glyph_rise;
            }
            out += '[';
        }
        // A number in the array moves the text position back by that many thousandths.
        if (std::abs(p.x - at) >= 0.0005) {
            append_number(out, at - p.x);
            out += ' ';
        }
        out += '<';
        append_hex(out, glyph.id, 2);
        out += '>';
        // Glyphs with empty text are recorded too, because prepare takes the subset and the widths
        // from these keys.
        used(p.font).text_of_glyph.try_emplace(glyph.id, glyph.text);
        // The reader moves by the width table, not by the shaped advance, so at must use the same
        // nominal widths that prepare stores. Kerning then shows up as a correction before the
        // next glyph.
        at = p.x + layout.nominal_advance(p.font, glyph.id);
    }
    // The text position ends after the line, where the next string would go on.
    if (std::abs(pen - at) >= 0.0005) {
        out += ' ';
        append_number(out, at - pen);
    }
    out += "] TJ ";
    // The rise is text state that outlasts the string and would otherwise shift whatever is shown
    // next.
    if (rise != 0) out += "0 Ts ";
    return out;
}

void TextWriter::prepare() {
    TextLayout& layout = TextLayout::instance();
    for (UsedFont& font : used_) {
        const LayoutFont& loaded = layout.font(font.font);
        if (loaded.kind == FontKind::Base14) {
            font.base_font = loaded.name;
            continue;
        }
        std::set<unsigned> glyphs;
        for (const auto& [glyph, text] : font.text_of_glyph) {
            glyphs.insert(glyph);
            font.widths.emplace_back(glyph, layout.nominal_advance(font.font, glyph));
        }
        // The strings already written, the widths and the text map all use the original glyph ids,
        // so the subset has to keep that numbering.
        font.subset = subset_font(loaded.data, loaded.size, loaded.face_index, glyphs);
        font.base_font = subset_tag(loaded.name, font.text_of_glyph) + "+" + loaded.name;
        font.to_unicode = to_unicode_cmap(font.text_of_glyph);
    }
}

void TextWriter::add_fonts(fz_context* ctx, pdf_document* doc, pdf_obj* font_dict) const {
    TextLayout& layout = TextLayout::instance();
    for (size_t i = 0; i < used_.size(); ++i) {
        const UsedFont& used = used_[i];
        const LayoutFont& loaded = layout.font(used.font);
        if (loaded.kind == FontKind::Base14) {
            pdf_dict_puts_drop(ctx, font_dict, used.resource.c_str(),
                               pdf_add_simple_font(ctx, doc, loaded.base14, PDF_SIMPLE_ENCODING_LATIN));
            continue;
        }
        fz_buffer* data = nullptr;
        fz_font* font = nullptr;
        fz_buffer* cmap = nullptr;
        // A failure leaves fz_try by longjmp, and without fz_var the values assigned inside could
        // be lost before fz_always drops them.
        fz_var(data);
        fz_var(font);
        fz_var(cmap);
        fz_try(ctx) {
            data = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char*>(used.subset.data()), used.subset.size());
            font = fz_new_font_from_buffer(ctx, used.base_font.c_str(), data, 0, 0);
            pdf_obj* ref = pdf_add_cid_font(ctx, doc, font);
            // The dictionary takes over the reference; ref stays usable below because font_dict
            // keeps the object alive.
            pdf_dict_puts_drop(ctx, font_dict, used.resource.c_str(), ref);

            // MuPDF names the font after the whole font and maps and measures every glyph the
            // subset's tables still list; the names, widths and text map say what was drawn.
            pdf_dict_put_name(ctx, ref, PDF_NAME(BaseFont), used.base_font.c_str());
            pdf_obj* descendant = pdf_array_get(ctx, pdf_dict_get(ctx, ref, PDF_NAME(DescendantFonts)), 0);
            pdf_dict_put_name(ctx, descendant, PDF_NAME(BaseFont), used.base_font.c_str());
            pdf_dict_put_name(ctx, pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor)),
                              PDF_NAME(FontName), used.base_font.c_str());
            // Two items per glyph, its id and a one-element array: glyph 36 with width 667 is
            // written as 36 [667].
            pdf_obj* widths = pdf_dict_put_array(ctx, descendant, PDF_NAME(W), int(used.widths.size()) * 2);
            for (size_t w = 0; w < used.widths.size(); ++w) {
                pdf_array_push_int(ctx, widths, used.widths[w].first);
                pdf_obj* one = pdf_array_push_array(ctx, widths, 1);
                pdf_array_push_real(ctx, one, std::round(used.widths[w].second * 1000) / 1000);
            }
            pdf_dict_del(ctx, descendant, PDF_NAME(DW));
            cmap = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char*>(used.to_unicode.data()), used.to_unicode.size());
            pdf_dict_put_drop(ctx, ref, PDF_NAME(ToUnicode), pdf_add_stream(ctx, doc, cmap, nullptr, 0));
        }
        fz_always(ctx) {
            // Runs on success and failure alike; dropping a null pointer does nothing, so it does
            // not matter how far the block got.
            fz_drop_buffer(ctx, cmap);
            fz_drop_font(ctx, font);
            fz_drop_buffer(ctx, data);
        }
        fz_catch(ctx) { fz_rethrow(ctx); }
    }
}

}  // namespace tallimar::pdf
