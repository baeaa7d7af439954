#pragma once

#include <QTest>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/geometry.h"

namespace tallimar::test {

// Every page has its canvas, with the size the view geometry gives its page, once the window has
// built the column and read every page's size in its idle time.
inline void check_canvas_sizes(PDFViewer& window) {
    const ViewTransform view{window.page_column().zoom_level(), window.page_column().rotation()};
    QTRY_COMPARE(window.page_column().built_canvases(), window.doc()->page_count());
    QCOMPARE(window.page_column().page_layout()->count(), window.doc()->page_count());
    QTRY_COMPARE(window.doc()->page_sizes_known(), window.doc()->page_count());
    for (int i = 0; i < window.doc()->page_count(); ++i) {
        const QSizeF size = window.doc()->page_size(i);
        QCOMPARE(window.page_column().canvas_at(i)->size(),
                 image_rect({size.width(), size.height()}, view).size);
    }
}

// The canvases stand one under the other, a layout gap apart, and the column ends a margin below
// the last one: its height then is the height the column had before all of them were built.
inline void check_column_stacked(PDFViewer& window, int height_before) {
    const QMargins margins = window.page_column().page_layout()->contentsMargins();
    int top = margins.top();
    for (int i = 0; i < window.doc()->page_count(); ++i) {
        QCOMPARE(window.page_column().canvas_at(i)->y(), top);
        top += window.page_column().canvas_at(i)->height() + window.page_column().page_layout()->spacing();
    }
    const int height = top - window.page_column().page_layout()->spacing() + margins.bottom();
    QCOMPARE(window.page_column().page_layout()->minimumSize().height(), height);
    QCOMPARE(height_before, height);
}

}  // namespace tallimar::test
