/*
 * Cuts a font down to a given set of glyphs with HarfBuzz and returns the new font as bytes. A
 * blob wraps the caller's data, a face reads one font from it, and an input object lists what to
 * keep and drop.
 */
#include "pdf/font_subset.h"

#include <hb-subset.h>
#include <hb.h>

#include "pdf/document.h"

namespace tallimar::pdf {

namespace {

// Tables a PDF reader never uses for an embedded font: shaping happened before the glyph ids were
// written, and report text runs horizontally.
constexpr hb_tag_t dropped_tables[] = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
    HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('v', 'h', 'e', 'a'),
    HB_TAG('v', 'm', 't', 'x'), HB_TAG('V', 'O', 'R', 'G')};

}  // namespace

std::string subset_font(const unsigned char* data, size_t size, unsigned face_index,
                        const std::set<unsigned>& glyphs) {
    // Read-only mode wraps data without copying it, so the caller's bytes must stay valid until
    // the face is gone.
    hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(data), unsigned(size),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    if (!blob) throw PdfError("Cannot read a font for subsetting");
    hb_face_t* face = hb_face_create(blob, face_index);
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) {
        hb_face_destroy(face);
        throw PdfError("Cannot subset a font: out of memory");
    }
    // Both sets belong to input and go with it; they are not destroyed separately.
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
    for (const unsigned glyph : glyphs) hb_set_add(glyph_set, glyph);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : dropped_tables) hb_set_add(drop, tag);
    // Glyph ids are retained: glyph 700 stays 700 even if only three are kept, so ids already
    // written still match.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);

    hb_face_t* subset = hb_subset_or_fail(face, input);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    if (!subset) throw PdfError("Cannot subset a font");
    hb_blob_t* result = hb_face_reference_blob(subset);
    hb_face_destroy(subset);
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(result, &length);
    // bytes points into result, so it is copied before the blob is released.
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    hb_blob_destroy(result);
    if (out.empty()) throw PdfError("Cannot subset a font: the result is empty");
    return out;
}

}  // namespace tallimar::pdf
