#include "view/clickable_label.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tallimar {

namespace {

constexpr int dot_diameter = 30;
// Room kept free between an id and the dot's ring on either side.
constexpr int dot_text_inset = 3;
// Below this an id would no longer be legible on screen.
constexpr double min_id_point_size = 5.0;
constexpr int flash_ms = 1500;
// Manhattan distance in canvas pixels within which a press hits a dot.
constexpr int hit_reach = 20;
constexpr int flash_ring = 8;

}  // namespace

ClickableLabel::ClickableLabel(QWidget* parent, int page_index) : QLabel(parent), page_index(page_index) {
    setMouseTracking(true);
    // The canvas is exactly as large as its image; centring only places a placeholder's text.
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // Every pixel is painted (the image, or white paper under a placeholder's text), so what lies
    // beneath is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClickableLabel::flash_dot(const QString& id) {
    if (!flash_timer_) {
        flash_timer_ = new QTimer(this);
        flash_timer_->setSingleShot(true);
        connect(flash_timer_, &QTimer::timeout, this, [this] {
            flashing_id_.clear();
            update();
        });
    }
    flashing_id_ = id;
    flash_timer_->start(flash_ms);
    update();
}

std::size_t ClickableLabel::dot_at(QPoint pos) const {
    const auto hit = std::find_if(comments_on_page.begin(), comments_on_page.end(), [&](const Dot& dot) {
        return std::abs(dot.pos.x() - pos.x()) + std::abs(dot.pos.y() - pos.y()) < hit_reach;
    });
    return std::size_t(hit - comments_on_page.begin());
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const std::size_t hit = dot_at(pos);
    // A press beside every dot is a new point at once; one on a dot waits to see whether it drags.
    if (hit >= comments_on_page.size()) {
        emit pressed(pos, page_index);
        return;
    }
    grab_ = Grab{hit, pos, comments_on_page[hit].pos, false};
}

void ClickableLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!grab_ || !(event->buttons() & Qt::LeftButton) || grab_->dot_index >= comments_on_page.size()) return;
    const QPoint pos = event->position().toPoint();
    if (!grab_->dragging && (pos - grab_->press).manhattanLength() < QApplication::startDragDistance())
        return;
    grab_->dragging = true;
    const QPoint moved = grab_->dot_start + (pos - grab_->press);
    comments_on_page[grab_->dot_index].pos = QPoint(std::clamp(moved.x(), 0, std::max(0, width() - 1)),
                                                    std::clamp(moved.y(), 0, std::max(0, height() - 1)));
    update();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !grab_) return;
    const Grab grab = *grab_;
    grab_.reset();
    if (!grab.dragging) {
        emit pressed(grab.press, page_index);
        return;
    }
    if (grab.dot_index < comments_on_page.size())
        emit dot_dropped(grab.dot_index, comments_on_page[grab.dot_index].pos, page_index);
}

void ClickableLabel::set_highlights(std::vector<Highlight> highlights) {
    if (highlights == highlights_) return;
    highlights_ = std::move(highlights);
    update();
}

namespace {

// The dot's disc, and the sign of its mark in a small badge at its upper right.
void paint_dot(QPainter& painter, const QRect& square, DotMark mark) {
    const QPen ring(QColor("#006064"), 2);
    painter.setBrush(mark == DotMark::Closed ? QColor(Qt::white) : dot_colour(mark));
    painter.setPen(mark == DotMark::Closed ? QPen(QColor("#757575"), 2, Qt::DashLine) : ring);
    painter.drawEllipse(square);
    if (mark == DotMark::Open || mark == DotMark::Closed) return;
    const int size = square.width() / 2;
    const QRect badge(square.right() - size / 2, square.top() - size / 2, size, size);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(badge);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF in = QRectF(badge).adjusted(size * 0.25, size * 0.25, -size * 0.25, -size * 0.25);
    if (mark == DotMark::Accepted) {
        painter.drawPolyline(QPolygonF{QPointF(in.left(), in.center().y()),
                                       QPointF(in.center().x() - in.width() * 0.1, in.bottom()),
                                       QPointF(in.right(), in.top())});
    } else if (mark == DotMark::Rejected) {
        painter.drawLine(in.topLeft(), in.bottomRight());
        painter.drawLine(in.topRight(), in.bottomLeft());
    } else {
        QFont question = painter.font();
        question.setPixelSize(std::max(6, int(size * 0.8)));
        painter.setFont(question);
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("?"));
    }
}

}  // namespace

void ClickableLabel::paintEvent(QPaintEvent* event) {
    // Blank paper until the page image arrives (or in place of one that cannot be shown).
    if (pixmap().isNull()) QPainter(this).fillRect(rect(), Qt::white);
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    for (const Highlight& h : highlights_)
        painter.fillRect(h.box, h.change    ? QColor(0, 150, 255, 70)
                                : h.current ? QColor(255, 120, 0, 110)
                                            : QColor(255, 220, 0, 90));
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("Arial", 12);
    font.setBold(true);
    const int text_width = dot_diameter - 2 * dot_text_inset;
    for (const Dot& dot : comments_on_page) {
        const QRect square(dot.pos.x() - dot_diameter / 2, dot.pos.y() - dot_diameter / 2, dot_diameter,
                           dot_diameter);
        if (!flashing_id_.isEmpty() && dot.id == flashing_id_) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor("#FFC400"), 4));
            painter.drawEllipse(square.adjusted(-flash_ring, -flash_ring, flash_ring, flash_ring));
        }
        paint_dot(painter, square, dot.mark);
        // An id too wide for the dot ("1158.1") is drawn smaller rather than cut.
        QFont fitted = font;
        const int wide = QFontMetrics(font).horizontalAdvance(dot.number);
        if (wide > text_width) fitted.setPointSizeF(std::max(min_id_point_size, 12.0 * text_width / wide));
        // A dot cut by the canvas's edge keeps its id whole on the canvas.
        QRect text_box = square;
        text_box.moveLeft(std::clamp(square.left(), 0, std::max(0, width() - dot_diameter)));
        text_box.moveTop(std::clamp(square.top(), 0, std::max(0, height() - dot_diameter)));
        painter.setPen(QColor("black"));
        painter.setFont(fitted);
        painter.drawText(text_box, Qt::AlignCenter | Qt::TextDontClip, dot.number);
    }
}

}  // namespace tallimar
