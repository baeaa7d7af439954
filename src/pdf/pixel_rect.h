#pragma once

namespace tallimar::pdf {

// Whole-pixel rectangle, x0/y0 inclusive, x1/y1 exclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// The pixel rectangle that the renderer fills for a page of width x height page units (origin at its
// top-left corner) under a uniform scale of zoom pre-rotated by rotation degrees: the transformed page
// rectangle rounded outward exactly as the renderer rounds it, tolerance included.
PixelRect rendered_pixel_rect(double width, double height, double zoom, int rotation);

}  // namespace tallimar::pdf
