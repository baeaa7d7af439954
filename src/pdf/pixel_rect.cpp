#include "pdf/pixel_rect.h"

#include <mupdf/fitz.h>

namespace tallimar::pdf {

PixelRect rendered_pixel_rect(double width, double height, double zoom, int rotation) {
    // Pure arithmetic in MuPDF: none of these calls needs a context or can throw.
    const fz_matrix ctm = fz_pre_rotate(fz_scale(float(zoom), float(zoom)), float(rotation));
    const fz_rect page = fz_make_rect(0, 0, float(width), float(height));
    const fz_irect r = fz_round_rect(fz_transform_rect(page, ctm));
    return {r.x0, r.y0, r.x1, r.y1};
}

}  // namespace tallimar::pdf
