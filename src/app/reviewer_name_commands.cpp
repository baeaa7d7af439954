// The user's own name: kept in the user's settings, shown in the status bar, changed there and from
// the Edit menu.
#include <QPushButton>

#include "app/main_window.h"
#include "review/reviewer_name.h"
#include "review/reviewer_name_dialog.h"

namespace tallimar {

bool PDFViewer::set_reviewer_name(const QString& name) {
    if (!set_own_reviewer_name(name)) return false;
    reviewer_name_ = own_reviewer_name();
    if (btn_reviewer_) btn_reviewer_->setText(reviewer_status_text(reviewer_name_));
    review_->reviewer_renamed();
    return true;
}

void PDFViewer::change_reviewer_name() {
    if (const std::optional<QString> name = ask_reviewer_name(this, reviewer_name_)) set_reviewer_name(*name);
}

}  // namespace tallimar
