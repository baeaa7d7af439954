#pragma once

#include <QFrame>

#include "review/save_state.h"

class QLabel;
class QPushButton;

namespace tallimar {

// The bar above the pages that stands while the points are not safe on disk: what is wrong, and
// the actions that fit it. Hidden while all is well.
class SaveWarningBar : public QFrame {
    Q_OBJECT

public:
    explicit SaveWarningBar(QWidget* parent = nullptr);
    void show_state(const SaveState& state);
    // The bar's colours come with its first showing: a style sheet costs the start of the window
    // time, and most windows never show the bar.
    void setVisible(bool visible) override;

signals:
    void retry();
    void save_as();
    void reload();  // "Reload from disk" and "Reload"
    void replace_on_disk();
    void keep_mine();
    void save_here_again();
    void open_other_file();  // "Open it" and "Choose…"
    void start_new_file();

private:
    QLabel* message_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* save_as_ = nullptr;
    QPushButton* reload_from_disk_ = nullptr;
    QPushButton* replace_ = nullptr;
    QPushButton* reload_ = nullptr;
    QPushButton* keep_mine_ = nullptr;
    QPushButton* save_here_again_ = nullptr;
    QPushButton* open_it_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* start_new_ = nullptr;
};

}  // namespace tallimar
