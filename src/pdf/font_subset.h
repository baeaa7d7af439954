#pragma once

#include <set>
#include <string>

namespace tallimar::pdf {

// A copy of face face_index of the font data (a single font or a collection) that keeps only the
// given glyphs (and glyph 0) under their original glyph ids, without hinting or layout tables: a
// font for embedding text whose glyph ids were chosen against the whole font. Throws PdfError.
std::string subset_font(const unsigned char* data, size_t size, unsigned face_index,
                        const std::set<unsigned>& glyphs);

}  // namespace tallimar::pdf
