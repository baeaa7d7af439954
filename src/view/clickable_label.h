#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <vector>

namespace tallimar {

// A review point's mark on a page canvas; pos is the dot's centre in canvas pixels.
struct Dot {
    QPoint pos;
    QString number;
    QString id;
};

// One page of the open document: shows the page image, paints the dots and reports left presses.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    ClickableLabel(QWidget* parent, int page_index);

    const int page_index;
    std::vector<Dot> comments_on_page;

    // Makes the dot of this point stand out for a moment, so that the eye finds it.
    void flash_dot(const QString& id);

signals:
    // A left press at pos, in canvas pixels.
    void pressed(QPoint pos, int page_index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString flashing_id_;
    QTimer* flash_timer_ = nullptr;
};

}  // namespace tallimar
