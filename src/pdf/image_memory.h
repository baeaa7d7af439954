#pragma once

#include <QImage>
#include <QSize>

namespace tallimar::pdf {

// A new image whose pixel memory is mapped and made resident in one step; the image frees it
// when its last copy goes. Large fresh memory touched page by page costs a fault per 4 KB, which
// on some systems (virtual machines above all) takes longer than rendering the page into it.
// Returns a null image when the memory cannot be had. The pixels are zero.
QImage new_resident_image(QSize size, QImage::Format format);

// Maps all of an existing image's pixel memory now, in one step, where its first writing would
// fault it in 4 KB at a time. False, and nothing done, for a null image or where the system has no
// such step.
bool make_resident(const QImage& image);

}  // namespace tallimar::pdf
