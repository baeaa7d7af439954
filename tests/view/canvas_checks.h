#pragma once

#include <QTest>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/geometry.h"

namespace tallimar::test {

// Every canvas has the size the view geometry gives its page, once the window has read every
// page's size in its idle time.
inline void check_canvas_sizes(const PDFViewer& window) {
    const ViewTransform view{window.zoom_level, window.rotation};
    QCOMPARE(window.page_layout->count(), window.doc->page_count());
    QTRY_COMPARE(window.doc->page_sizes_known(), window.doc->page_count());
    for (int i = 0; i < window.doc->page_count(); ++i) {
        const QSizeF size = window.doc->page_size(i);
        QCOMPARE(window.canvas_at(i)->size(), image_rect({size.width(), size.height()}, view).size);
    }
}

}  // namespace tallimar::test
