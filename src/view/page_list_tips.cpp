/*
 * Answers tooltip requests on the page list through an event filter that finds the item under the
 * mouse, asks the current document about that page, and shows or hides the tip.
 */
#include "view/page_list_tips.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QToolTip>

#include "base/debug_log.h"
#include "pdf/document.h"
#include "pdf/ocr_text.h"

namespace tallimar {

namespace {

class RecognizedPageTips : public QObject {
public:
    // The list is the parent and deletes the filter, so list_ outlives its use here.
    RecognizedPageTips(QListWidget& list, std::function<const pdf::Document*()> document)
        : QObject(&list), list_(list), document_(std::move(document)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        // The filter sits on the viewport, whose coordinates itemAt expects.
        const QListWidgetItem* item = list_.itemAt(help->pos());
        const pdf::Document* doc = document_ ? document_() : nullptr;
        bool recognized = false;
        if (item && doc) {
            try {
                // The row serves as the page index, so items must stay in page order.
                recognized = doc->text_recognized(list_.row(item));
            } catch (const std::exception& error) {
                // A tooltip is only a help: a cache that cannot be read leaves it out.
                DebugLog::write(LogLevel::Warning, QStringLiteral("Page tooltip: %1").arg(error.what()));
            }
        }
        // True only when item is non-null, so it is dereferenced unchecked.
        if (recognized)
            QToolTip::showText(help->globalPos(),
                               item->text() + QStringLiteral(" – ") + pdf::recognized_text_note,
                               list_.viewport(), list_.visualItemRect(item));
        else
            QToolTip::hideText();
        // Consumes the event, so the list's own tooltip handling never runs.
        return true;
    }

private:
    QListWidget& list_;
    std::function<const pdf::Document*()> document_;
};

}  // namespace

void tell_recognized_pages_in_tooltips(QListWidget& list, std::function<const pdf::Document*()> document) {
    list.viewport()->installEventFilter(new RecognizedPageTips(list, std::move(document)));
}

}  // namespace tallimar
