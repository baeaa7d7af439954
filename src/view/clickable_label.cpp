#include "view/clickable_label.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/main_window.h"

namespace tallimar {

ClickableLabel::ClickableLabel(PDFViewer* main_window, int page_index)
    : main_window(main_window), page_index(page_index) {
    setMouseTracking(true);
    // The canvas is exactly as large as its image; centring only places a placeholder's text.
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        main_window->handle_pdf_click(event->position().toPoint(), page_index);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    // Blank paper until the page image arrives (or in place of one that cannot be shown).
    if (pixmap().isNull()) QPainter(this).fillRect(rect(), Qt::white);
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("Arial", 12);
    font.setBold(true);
    for (const Dot& dot : comments_on_page) {
        const QRect square(dot.pos.x() - 15, dot.pos.y() - 15, 30, 30);
        painter.setBrush(QColor("#FF0000"));
        painter.setPen(QPen(QColor("#006064"), 2));
        painter.drawEllipse(square);
        painter.setPen(QColor("black"));
        painter.setFont(font);
        painter.drawText(square, Qt::AlignCenter, dot.number);
    }
}

}  // namespace tallimar
