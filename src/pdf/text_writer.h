#pragma once

// For src/pdf only: drawing text into a PDF in the fonts text_layout chooses, with every embedded
// font cut down to the glyphs drawn.
#include <mupdf/pdf.h>

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "pdf/report_writer.h"

namespace tallimar::pdf {

class TextWriter {
public:
    // Fonts are named resource_prefix followed by 1, 2 ... in order of first use.
    explicit TextWriter(std::string resource_prefix = "F") : prefix_(std::move(resource_prefix)) {}

    // The operators that show text from the current text position, inside BT ... ET: font choices
    // and glyph strings, leaving the text position after the text. Characters no font has are shown
    // as a box and logged as a warning. Throws PdfError.
    std::string show(StandardFont style, double size, const QString& text);

    // Makes every font that show used (embedded ones subset to the glyphs shown) and returns them
    // for the font resources; call once, after the last show. Throws PdfError.
    void prepare();
    // MuPDF style: fz_throw on failure, so call inside fz_try, after prepare. Puts each font into
    // font_dict under its resource name.
    void add_fonts(fz_context* ctx, pdf_document* doc, pdf_obj* font_dict) const;

private:
    struct UsedFont {
        size_t font;  // in TextLayout
        std::string resource;
        std::map<unsigned, std::u32string> text_of_glyph;  // what each glyph drawn stands for
        // Made by prepare:
        std::string subset;
        std::string base_font;  // with the subset's tag
        std::string to_unicode;
        std::vector<std::pair<unsigned, double>> widths;  // glyph id and advance in thousandths
    };
    UsedFont& used(size_t font);

    std::string prefix_;
    std::vector<UsedFont> used_;
};

}  // namespace tallimar::pdf
