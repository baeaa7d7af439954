#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>
#include <vector>

namespace tallimar {

class PDFViewer;

// A review point's mark on a page canvas; pos is the dot's centre in canvas pixels.
struct Dot {
    QPoint pos;
    QString number;
    QString id;
};

// One page of the open document: shows the page image, paints the dots and forwards left presses to
// the main window.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    ClickableLabel(PDFViewer* main_window, int page_index);

    PDFViewer* const main_window;
    const int page_index;
    std::vector<Dot> comments_on_page;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallimar
