#pragma once

#include <QString>

namespace tallimar::test {

// PDFs built to hold a viewer: each is small on disk and valid, but drawing, recording or even
// loading one of its pages takes far longer, or far more memory, than any real page.
enum class HostilePdf {
    TinyStepPattern,  // a page filled with a tiling pattern whose step is 0.0001 point
    FormFan,          // 30 levels of forms, each drawing the next four times
    HugeContent,      // a page whose content stream inflates to content_bytes of operators
    ManyAnnotations,  // annotation_count square annotations on one page
    ManyPages,        // page_count small pages in a balanced page tree
    ManyKids,         // kid_count pages as the kids of one page-tree node
};

struct HostileSizes {
    qint64 content_bytes = 1'500'000'000;
    int annotation_count = 200'000;
    int page_count = 60'000;
    int kid_count = 300'000;
    int form_fan_pages = 1;  // pages that each draw the fan
};

// Writes the PDF of that kind to folder/name and returns its path; throws std::runtime_error.
QString write_hostile_pdf(const QString& folder, const QString& name, HostilePdf kind,
                          const HostileSizes& sizes = {});

}  // namespace tallimar::test
