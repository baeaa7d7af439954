#pragma once

// For src/pdf only: how report text is laid out in fonts. A line is split into runs of one font and
// one direction, shaped, and put in visual order; the PDF text writer draws exactly these glyphs
// and measures with exactly these advances.
#include <mupdf/fitz.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/report_writer.h"

struct hb_face_t;
struct hb_font_t;
struct hb_blob_t;

namespace tallimar::pdf {

enum class FontKind { Base14, Embedded };

// A font that text is drawn in. Base-14 fonts are shown with WinAnsi bytes; embedded ones by glyph
// id from the font data (a file mapped for the life of the process, or MuPDF's built-in data).
struct LayoutFont {
    FontKind kind = FontKind::Base14;
    fz_font* base14 = nullptr;
    std::string name;  // PostScript name
    const unsigned char* data = nullptr;
    size_t size = 0;
    unsigned face_index = 0;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;  // scaled to font units
    hb_blob_t* file = nullptr;  // the mapped font file that data points into, if any
    int units_per_em = 1000;
    bool cjk =
        false;  // a Chinese, Japanese or Korean font: its Latin letters, digits and signs are not Helvetica's
    std::map<char32_t, int> base14_widths;  // measured so far, thousandths of an em
};

// One glyph as drawn, in thousandths of an em. text holds the characters it stands for in
// extraction: those of its whole cluster on the cluster's first glyph in logical order, none on the
// others. In a base-14 font the glyph is the WinAnsi byte.
struct LaidGlyph {
    unsigned id = 0;
    size_t index = 0;  // of the first character of its cluster in the line

    double advance = 0;
    double x_offset = 0;
    double y_offset = 0;
    std::u32string text;
};

struct GlyphRun {
    size_t font = 0;
    int level = 0;     // its bidi embedding level: odd for right-to-left
    size_t begin = 0;  // the characters it draws, in logical order
    size_t end = 0;
    std::vector<LaidGlyph> glyphs;  // in visual order, left to right
};

struct LaidLine {
    std::u32string text;         // the characters laid out, in logical order
    std::vector<GlyphRun> runs;  // in visual order
    std::u32string missing;      // characters no font has; drawn as a box
    double advance = 0;          // thousandths of an em
};

// The characters of a string that are drawn: control characters have no glyph and no width.
std::u32string drawable(const QString& text);

// The fonts of every report, loaded on first use and kept for the life of the process. Measuring a
// line for wrapping and drawing it both come here, so both pick the same glyphs. Exports run on
// threads of their own (and a cancelled one may still be ending while the next one starts), so one
// thread at a time lays out text, with its own MuPDF context; a font, once loaded, stays where it
// is and does not change.
class TextLayout {
public:
    static TextLayout& instance();

    LaidLine lay_out(StandardFont style, const std::u32string& text);
    const LayoutFont& font(size_t index) const {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        return fonts_[index];
    }
    // The advance of a glyph in the font's width table, in thousandths of an em.
    double nominal_advance(size_t font, unsigned glyph) const;

private:
    TextLayout() = default;

    struct Span {  // characters [begin, end) of a fragment, in one font
        size_t font;
        size_t begin;
        size_t end;
    };

    size_t base14(StandardFont style);
    size_t file_font(const std::string& key, const std::vector<std::string>& paths, unsigned face_index);
    size_t memory_font(const std::string& key, const unsigned char* data, size_t size, unsigned face_index);
    size_t liberation(StandardFont style);
    size_t dejavu(StandardFont style);
    size_t noto(int script);
    size_t symbols(int which);
    size_t cjk(StandardFont style, int face_variant);
    bool has(size_t font, char32_t u) const;
    size_t font_for(StandardFont style, char32_t u, size_t previous, int cjk_variant);
    size_t add(const std::string& key, LayoutFont font);
    // The font and glyph that stand for a character no font has.
    std::pair<size_t, unsigned> replacement_box(StandardFont style);
    void shape(const std::u32string& fragment, size_t first_index, const Span& span, bool rtl,
               GlyphRun& out) const;

    mutable std::recursive_mutex mutex_;
    std::deque<LayoutFont> fonts_;  // a deque: a font stays where it is while others are added
    std::vector<std::pair<std::string, size_t>> by_key_;  // SIZE_MAX for a font that is not there
};

inline constexpr size_t no_font = size_t(-1);

}  // namespace tallimar::pdf
