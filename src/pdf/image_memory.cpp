#include "pdf/image_memory.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace tallimar::pdf {

#if defined(__unix__) || defined(__APPLE__)

namespace {

struct Mapping {
    void* address;
    size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

}  // namespace

QImage new_resident_image(QSize size, QImage::Format format) {
    if (size.isEmpty()) return {};
    const qsizetype line =
        (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const size_t length = size_t(line) * size_t(size.height());
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (address == MAP_FAILED) return {};
    auto* mapping = new Mapping{address, length};
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), line, format, unmap, mapping);
    if (image.isNull()) unmap(mapping);
    return image;
}

#else

QImage new_resident_image(QSize size, QImage::Format format) {
    QImage image(size, format);
    if (!image.isNull()) image.fill(0);
    return image;
}

#endif

}  // namespace tallimar::pdf
