#include "pdf/image_memory.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>

#include <sys/mman.h>
#endif

#include <cstdint>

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

bool make_resident(const QImage& image) {
#ifdef MADV_POPULATE_WRITE
    if (image.isNull()) return false;
    // madvise works on whole pages: from the page the pixels start in to the end of their last.
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(image.constBits());
    const uintptr_t start = first / page * page;
    const uintptr_t end = (first + uintptr_t(image.sizeInBytes()) + page - 1) / page * page;
    // A failure (an older kernel, memory that is not writable) leaves the faults to happen as before.
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
#else
    Q_UNUSED(image);
    return false;
#endif
}

#else

QImage new_resident_image(QSize size, QImage::Format format) {
    QImage image(size, format);
    if (!image.isNull()) image.fill(0);
    return image;
}

bool make_resident(const QImage&) { return false; }

#endif

}  // namespace tallimar::pdf
