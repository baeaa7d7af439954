#include "pdf/text_layout.h"

#include <hb-ot.h>
#include <hb.h>
#include <mupdf/ucdn.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "pdf/context.h"
#include "pdf/document.h"

namespace tallimar::pdf {

namespace {

constexpr std::array<const char*, 3> base14_names{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"};

// Unicode fonts with Helvetica's metrics, one per style, from the font package the install script
// brings.
constexpr std::array<const char*, 3> liberation_files{"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                                      "LiberationSans-Italic.ttf"};
constexpr std::array<const char*, 2> liberation_folders{"/usr/share/fonts/truetype/liberation2/",
                                                        "/usr/share/fonts/truetype/liberation/"};
// Chinese, Japanese and Korean: one collection per weight, its faces in this order. MuPDF's
// built-in CJK font takes over when the package is missing.
constexpr const char* cjk_folder = "/usr/share/fonts/opentype/noto/";
enum CjkFace { cjk_japanese = 0, cjk_korean = 1, cjk_simplified_chinese = 2 };
// Arabic (its lam-alef is one glyph, which text extraction handles better than two overlapping
// ones), and a broad last resort for symbols and scripts MuPDF has no font for.
constexpr std::array<const char*, 3> dejavu_files{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

bool is_control(char32_t u) { return u < 0x20 || u == 0x7f; }

bool winansi(const std::u32string& text) {
    for (const char32_t u : text)
        if (fz_windows_1252_from_unicode(static_cast<int>(u)) < 0) return false;
    return true;
}

bool neutral_script(int script) { return script == UCDN_SCRIPT_COMMON || script == UCDN_SCRIPT_INHERITED; }

bool cjk_script(int script) {
    return script == UCDN_SCRIPT_HAN || script == UCDN_SCRIPT_BOPOMOFO || script == UCDN_SCRIPT_HIRAGANA ||
           script == UCDN_SCRIPT_KATAKANA || script == UCDN_SCRIPT_HANGUL;
}

// Han characters take the shapes of the language around them: Japanese when the text has kana,
// Korean when it has Hangul, Simplified Chinese otherwise.
int cjk_face_for(const std::u32string& text) {
    bool korean = false;
    for (const char32_t u : text) {
        const int script = ucdn_get_script(u);
        if (script == UCDN_SCRIPT_HIRAGANA || script == UCDN_SCRIPT_KATAKANA) return cjk_japanese;
        if (script == UCDN_SCRIPT_HANGUL) korean = true;
    }
    return korean ? cjk_korean : cjk_simplified_chinese;
}

std::string postscript_name(hb_face_t* face) {
    char name[128];
    unsigned length = sizeof name;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name) == 0)
        return "Font";
    std::string out;
    for (const char* p = name; *p; ++p)
        if (*p > ' ' && *p < 0x7f && !std::strchr("()<>[]{}/%#", *p)) out += *p;
    return out.empty() ? "Font" : out;
}

// Unidirectional pieces of a line in logical order, as MuPDF's bidi algorithm finds them.
struct Fragment {
    size_t begin;
    size_t length;
    int level;
};
struct FragmentList {
    Fragment* items;
    size_t count;
    const uint32_t* text;
};

void collect_fragment(const uint32_t* fragment, size_t length, int level, int, void* arg) {
    auto* list = static_cast<FragmentList*>(arg);
    list->items[list->count++] = {size_t(fragment - list->text), length, level};
}

// The MuPDF call in a frame of its own, so that none of the caller's objects lives across its
// setjmp. False when MuPDF failed.
bool split_by_direction(fz_context* ctx, FragmentList* list, size_t length) {
    bool failed = false;
    fz_var(failed);
    fz_try(ctx) {
        fz_bidi_direction direction = FZ_BIDI_NEUTRAL;
        fz_bidi_fragment_text(ctx, list->text, length, &direction, collect_fragment, list, 0);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

std::vector<Fragment> bidi_fragments(fz_context* ctx, const std::u32string& text) {
    // At most one fragment per character, so the callback never allocates.
    std::vector<Fragment> fragments(text.size());
    FragmentList list{fragments.data(), 0, reinterpret_cast<const uint32_t*>(text.data())};
    if (!split_by_direction(ctx, &list, text.size()) || list.count == 0) return {{0, text.size(), 0}};
    fragments.resize(list.count);
    return fragments;
}

// Reverses every run of fragments at a level at or above each odd level, highest first: the visual
// order of a line.
void to_visual_order(std::vector<GlyphRun>& runs, std::vector<int>& levels) {
    if (levels.empty()) return;
    const int highest = *std::max_element(levels.begin(), levels.end());
    int lowest_odd = highest + 1;
    for (const int level : levels)
        if (level % 2 == 1) lowest_odd = std::min(lowest_odd, level);
    for (int level = highest; level >= lowest_odd; --level) {
        size_t i = 0;
        while (i < levels.size()) {
            if (levels[i] < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < levels.size() && levels[end] >= level) ++end;
            std::reverse(runs.begin() + long(i), runs.begin() + long(end));
            std::reverse(levels.begin() + long(i), levels.begin() + long(end));
            i = end;
        }
    }
}

enum class Builtin { Cjk, Noto, Symbol1, Symbol2 };

// MuPDF's built-in font data of a kind; null when it has none.
const unsigned char* builtin_font(fz_context* ctx, Builtin kind, int which, int* length, int* subfont) {
    const unsigned char* data = nullptr;
    fz_var(data);
    fz_try(ctx) {
        switch (kind) {
            case Builtin::Cjk:
                data = fz_lookup_cjk_font(ctx, which, length, subfont);
                break;
            case Builtin::Noto:
                data = fz_lookup_noto_font(ctx, which, FZ_LANG_UNSET, length, subfont);
                break;
            case Builtin::Symbol1:
                data = fz_lookup_noto_symbol1_font(ctx, length);
                break;
            case Builtin::Symbol2:
                data = fz_lookup_noto_symbol2_font(ctx, length);
                break;
        }
    }
    fz_catch(ctx) { data = nullptr; }
    return data;
}

// The advance of a character in a standard font, in thousandths of an em as its width table holds
// it: whole thousandths, which readers space glyphs by.
int base14_advance(fz_context* ctx, fz_font* font, char32_t u) {
    float advance = 0;
    bool failed = false;
    fz_var(advance);
    fz_var(failed);
    fz_try(ctx) { advance = fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, int(u)), 0); }
    fz_catch(ctx) { failed = true; }
    if (failed) throw PdfError("Cannot look up a character in a font");
    return int(advance * 1000);
}

}  // namespace

std::u32string drawable(const QString& text) {
    std::u32string out;
    for (const char32_t u : text.toStdU32String())
        if (!is_control(u)) out.push_back(u);
    return out;
}

TextLayout& TextLayout::instance() {
    static TextLayout* const layout = new TextLayout;  // fonts live as long as the process's context
    return *layout;
}

size_t TextLayout::add(const std::string& key, LayoutFont font) {
    if (font.face) font.name = postscript_name(font.face);
    fonts_.push_back(std::move(font));
    by_key_.emplace_back(key, fonts_.size() - 1);
    return fonts_.size() - 1;
}

size_t TextLayout::base14(StandardFont style) {
    const std::string key = std::string("base14:") + base14_names[int(style)];
    for (const auto& [k, index] : by_key_)
        if (k == key) return index;
    fz_context* ctx = context();
    fz_font* font = nullptr;
    bool failed = false;
    std::string message;
    fz_var(font);
    fz_var(failed);
    fz_try(ctx) { font = fz_new_base14_font(ctx, base14_names[int(style)]); }
    fz_catch(ctx) {
        failed = true;
        message = caught_message(ctx);
    }
    if (failed)
        throw PdfError("Cannot load the font " + std::string(base14_names[int(style)]) + ": " + message);
    LayoutFont loaded;
    loaded.base14 = font;
    loaded.name = base14_names[int(style)];
    return add(key, std::move(loaded));
}

size_t TextLayout::memory_font(const std::string& key, const unsigned char* data, size_t size,
                               unsigned face_index) {
    hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(data), unsigned(size),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    if (!blob) return no_font;
    hb_face_t* face = hb_face_create(blob, face_index);
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return no_font;
    }
    LayoutFont loaded;
    loaded.kind = FontKind::Embedded;
    loaded.data = data;
    loaded.size = size;
    loaded.face_index = face_index;
    loaded.face = face;
    loaded.units_per_em = int(hb_face_get_upem(face));
    loaded.font = hb_font_create(face);
    hb_font_set_scale(loaded.font, loaded.units_per_em, loaded.units_per_em);
    return add(key, std::move(loaded));
}

size_t TextLayout::file_font(const std::string& key, const std::vector<std::string>& paths,
                             unsigned face_index) {
    for (const auto& [k, index] : by_key_)
        if (k == key) return index;
    for (const std::string& path : paths) {
        // Mapped, not read: the CJK collections are tens of megabytes, of which a report touches little.
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (!blob) continue;
        unsigned length = 0;
        const char* data = hb_blob_get_data(blob, &length);
        // The blob stays mapped for the life of the process, like the fonts made from it; the font
        // holds it.
        const size_t index =
            memory_font(key, reinterpret_cast<const unsigned char*>(data), length, face_index);
        if (index != no_font) {
            fonts_[index].file = blob;
            return index;
        }
        hb_blob_destroy(blob);
    }
    by_key_.emplace_back(key, no_font);
    return no_font;
}

size_t TextLayout::liberation(StandardFont style) {
    std::vector<std::string> paths;
    for (const char* folder : liberation_folders)
        paths.push_back(std::string(folder) + liberation_files[int(style)]);
    return file_font(std::string("liberation:") + liberation_files[int(style)], paths, 0);
}

size_t TextLayout::dejavu(StandardFont style) {
    return file_font(std::string("dejavu:") + dejavu_files[int(style)], {dejavu_files[int(style)]}, 0);
}

size_t TextLayout::cjk(StandardFont style, int face_variant) {
    const bool bold = style == StandardFont::HelveticaBold;
    const std::string key = "cjk:" + std::to_string(bold) + ":" + std::to_string(face_variant);
    const size_t installed = file_font(
        key, {std::string(cjk_folder) + (bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc")},
        unsigned(face_variant));
    if (installed != no_font) {
        fonts_[installed].cjk = true;
        return installed;
    }
    // file_font noted the key as missing; MuPDF's own font stands in under a key of its own.
    const std::string builtin_key = "cjk-builtin:" + std::to_string(face_variant);
    for (const auto& [k, index] : by_key_)
        if (k == builtin_key) return index;
    const int ordering = face_variant == cjk_japanese ? FZ_ADOBE_JAPAN
                         : face_variant == cjk_korean ? FZ_ADOBE_KOREA
                                                      : FZ_ADOBE_GB;
    int length = 0, subfont = 0;
    const unsigned char* data = builtin_font(context(), Builtin::Cjk, ordering, &length, &subfont);
    const size_t index = data ? memory_font(builtin_key, data, size_t(length), unsigned(subfont)) : no_font;
    if (index == no_font)
        by_key_.emplace_back(builtin_key, no_font);
    else
        fonts_[index].cjk = true;
    return index;
}

size_t TextLayout::noto(int script) {
    const std::string key = "noto:" + std::to_string(script);
    for (const auto& [k, index] : by_key_)
        if (k == key) return index;
    int length = 0, subfont = 0;
    const unsigned char* data = builtin_font(context(), Builtin::Noto, script, &length, &subfont);
    const size_t index = data ? memory_font(key, data, size_t(length), unsigned(subfont)) : no_font;
    if (index == no_font) by_key_.emplace_back(key, no_font);
    return index;
}

size_t TextLayout::symbols(int which) {
    const std::string key = "symbols:" + std::to_string(which);
    for (const auto& [k, index] : by_key_)
        if (k == key) return index;
    int length = 0, subfont = 0;
    const unsigned char* data =
        builtin_font(context(), which == 1 ? Builtin::Symbol1 : Builtin::Symbol2, 0, &length, &subfont);
    const size_t index = data ? memory_font(key, data, size_t(length), 0) : no_font;
    if (index == no_font) by_key_.emplace_back(key, no_font);
    return index;
}

bool TextLayout::has(size_t font, char32_t u) const {
    if (font == no_font || fonts_[font].kind != FontKind::Embedded) return false;
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(fonts_[font].font, u, &glyph) && glyph != 0;
}

double TextLayout::nominal_advance(size_t font, unsigned glyph) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const LayoutFont& f = fonts_[font];
    return hb_font_get_glyph_h_advance(f.font, glyph) * 1000.0 / f.units_per_em;
}

// The font for one character: blanks, punctuation and combining marks stay in the font of the run
// so far when it has them (after CJK text only those Liberation lacks, such as ideographic
// punctuation); otherwise the style's Liberation font when it has the character, else the
// run's font, else a font for the character's script, else the fonts for symbols; no_font when none
// has it.
size_t TextLayout::font_for(StandardFont style, char32_t u, size_t previous, int cjk_variant) {
    const int script = ucdn_get_script(u);
    const size_t preferred = liberation(style);
    if (neutral_script(script) && has(previous, u) && !(fonts_[previous].cjk && has(preferred, u)))
        return previous;
    if (has(preferred, u)) return preferred;
    if (has(previous, u)) return previous;
    if (cjk_script(script)) {
        if (const size_t f = cjk(style, cjk_variant); has(f, u)) return f;
    } else if (script == UCDN_SCRIPT_ARABIC) {
        if (const size_t f = dejavu(style); has(f, u)) return f;
        if (const size_t f = noto(script); has(f, u)) return f;
    } else if (!neutral_script(script)) {
        if (const size_t f = noto(script); has(f, u)) return f;
    }
    if (const size_t f = noto(UCDN_SCRIPT_LATIN); has(f, u)) return f;
    if (const size_t f = symbols(1); has(f, u)) return f;
    if (const size_t f = symbols(2); has(f, u)) return f;
    if (const size_t f = dejavu(style); has(f, u)) return f;
    if (const size_t f = cjk(style, cjk_variant); has(f, u)) return f;
    return no_font;
}

std::pair<size_t, unsigned> TextLayout::replacement_box(StandardFont style) {
    constexpr char32_t white_square = 0x25a1;
    const size_t candidates[] = {liberation(style), dejavu(style), symbols(1), symbols(2),
                                 noto(UCDN_SCRIPT_LATIN)};
    for (const size_t font : candidates)
        if (has(font, white_square)) {
            hb_codepoint_t glyph = 0;
            hb_font_get_nominal_glyph(fonts_[font].font, white_square, &glyph);
            return {font, glyph};
        }
    for (const size_t font : candidates)
        if (font != no_font) return {font, 0};
    throw PdfError("No font is available for report text");
}

void TextLayout::shape(const std::u32string& fragment, size_t first_index, const Span& span, bool rtl,
                       GlyphRun& out) const {
    const LayoutFont& font = fonts_[span.font];
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(fragment.data()), int(fragment.size()),
                        unsigned(span.begin), int(span.end - span.begin));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    if (!hb_buffer_allocation_successful(buffer)) {
        hb_buffer_destroy(buffer);
        throw PdfError("Cannot shape report text: out of memory");
    }

    // A cluster's characters run up to the next cluster's first one, in logical order.
    std::vector<unsigned> starts;
    for (unsigned i = 0; i < count; ++i) starts.push_back(infos[i].cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<bool> given(starts.size(), false);

    const double scale = 1000.0 / font.units_per_em;
    for (unsigned i = 0; i < count; ++i) {
        LaidGlyph glyph;
        glyph.id = infos[i].codepoint;
        glyph.index = first_index + infos[i].cluster;
        glyph.advance = positions[i].x_advance * scale;
        glyph.x_offset = positions[i].x_offset * scale;
        glyph.y_offset = positions[i].y_offset * scale;
        const size_t which =
            size_t(std::lower_bound(starts.begin(), starts.end(), infos[i].cluster) - starts.begin());
        if (!given[which]) {
            given[which] = true;
            const size_t end = which + 1 < starts.size() ? starts[which + 1] : span.end;
            glyph.text = fragment.substr(infos[i].cluster, end - infos[i].cluster);
        }
        out.glyphs.push_back(std::move(glyph));
    }
    hb_buffer_destroy(buffer);
}

LaidLine TextLayout::lay_out(StandardFont style, const std::u32string& text) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    LaidLine line;
    line.text = text;
    if (text.empty()) return line;
    if (winansi(text)) {
        const size_t index = base14(style);
        LayoutFont& font = fonts_[index];
        GlyphRun run;
        run.font = index;
        run.end = text.size();
        for (const char32_t u : text) {
            LaidGlyph glyph;
            glyph.id = unsigned(fz_windows_1252_from_unicode(int(u)));
            glyph.index = run.glyphs.size();
            // Lines are measured over and over while they are wrapped.
            auto width = font.base14_widths.find(u);
            if (width == font.base14_widths.end())
                width = font.base14_widths.emplace(u, base14_advance(context(), font.base14, u)).first;
            glyph.advance = width->second;
            glyph.text = std::u32string(1, u);
            line.advance += glyph.advance;
            run.glyphs.push_back(std::move(glyph));
        }
        line.runs.push_back(std::move(run));
        return line;
    }

    const int cjk_variant = cjk_face_for(text);
    std::vector<int> levels;
    for (const Fragment& fragment : bidi_fragments(context(), text)) {
        const std::u32string piece = text.substr(fragment.begin, fragment.length);
        const bool rtl = fragment.level % 2 == 1;
        std::vector<Span> spans;
        for (size_t i = 0; i < piece.size(); ++i) {
            const size_t previous = spans.empty() ? no_font : spans.back().font;
            const size_t font = font_for(style, piece[i], previous, cjk_variant);
            if (!spans.empty() && font == previous && font != no_font)
                spans.back().end = i + 1;
            else
                spans.push_back({font, i, i + 1});
        }
        std::vector<GlyphRun> runs;
        for (const Span& span : spans) {
            GlyphRun run;
            run.level = fragment.level;
            run.begin = fragment.begin + span.begin;
            run.end = fragment.begin + span.end;
            if (span.font == no_font) {
                // No font has it: a white square shows that something stands there (the fonts'
                // .notdef glyphs are blank); it reads back as the replacement character.
                const auto [box, glyph] = replacement_box(style);
                run.font = box;
                for (size_t i = span.begin; i < span.end; ++i) {
                    line.missing.push_back(piece[i]);
                    run.glyphs.push_back(
                        {glyph, fragment.begin + i, nominal_advance(box, glyph), 0, 0, U"\uFFFD"});
                }
            } else {
                run.font = span.font;
                shape(piece, fragment.begin, span, rtl, run);
            }
            runs.push_back(std::move(run));
        }
        for (GlyphRun& run : runs) {
            line.runs.push_back(std::move(run));
            levels.push_back(fragment.level);
        }
    }
    to_visual_order(line.runs, levels);
    for (const GlyphRun& run : line.runs)
        for (const LaidGlyph& glyph : run.glyphs) line.advance += glyph.advance;
    return line;
}

}  // namespace tallimar::pdf
