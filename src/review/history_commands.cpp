// Undo and redo of changes to the points; the page column places the dots again as the points change.
#include "app/main_window.h"

namespace tallimar {

void PDFViewer::undo_change() {
    if (!review_session.history.canUndo()) return;
    review_session.history.undo();
    auto_save_comments();
}

void PDFViewer::redo_change() {
    if (!review_session.history.canRedo()) return;
    review_session.history.redo();
    auto_save_comments();
}

}  // namespace tallimar
