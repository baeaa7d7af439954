// Undo and redo of changes to the points; the page column places the dots again as the points change.
#include "review/review_commands.h"

namespace tallimar {

void ReviewCommands::undo_change() {
    if (!session_.history.canUndo() || refused_read_only()) return;
    session_.history.undo();
    auto_save_comments();
}

void ReviewCommands::redo_change() {
    if (!session_.history.canRedo() || refused_read_only()) return;
    session_.history.redo();
    auto_save_comments();
}

}  // namespace tallimar
