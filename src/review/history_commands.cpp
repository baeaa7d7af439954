// Undo and redo of changes to the points; the page column places the dots again as the points change.
#include "review/review_commands.h"

namespace tallimar {

void ReviewCommands::undo_change() {
    if (!session_.can_undo() || refused_read_only()) return;
    session_.undo();
    auto_save_comments();
}

void ReviewCommands::redo_change() {
    if (!session_.can_redo() || refused_read_only()) return;
    session_.redo();
    auto_save_comments();
}

}  // namespace tallimar
