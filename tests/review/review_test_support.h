#pragma once

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <iostream>
#include <sstream>

#include "app/main_window.h"
#include "files/json_text.h"
#include "modal_driver.h"
#include "view/clickable_label.h"

namespace tallimar::test {

// Collects what is printed through std::cout while it lives.
class CoutCapture {
public:
    CoutCapture() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(saved_); }
    QString text() const { return QString::fromStdString(buffer_.str()); }

private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};

inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

// The points' keys taken out of a store, so that what a test expects need not know them. Fails the
// test through qFatal when a point has no key: every point is written with one.
inline Json without_point_keys(Json store) {
    for (auto& [page_key, page] : store.items()) {
        if (!page.is_object()) continue;
        for (auto& [id, record] : page.items()) {
            if (!record.is_object()) continue;
            const auto key = record.find("key");
            if (key == record.end() || !key->is_string() || key->get<std::string>().empty())
                qFatal("point %s of page %s has no key", id.c_str(), page_key.c_str());
            record.erase("key");
        }
    }
    return store;
}

// The same for a comment file's text, written back in the comment file's form.
inline QByteArray without_point_keys(const QByteArray& text) {
    return QByteArray::fromStdString(
        write_json_text(without_point_keys(read_json_text(text.toStdString())), JsonEscaping::KeepNonAscii));
}

// What the comment dialog showed when it opened.
struct SeenDialog {
    bool opened = false;
    QString title;
    QString header;  // the rich text of the first label
    QString internal;
    QString response;
    int response_cursor = -1;
    QSize size;
    bool asked_to_discard = false;  // Esc or closing asked before throwing typed texts away
};

enum class DialogAnswer { Save, Escape, Close };

// Answers the next comment dialog: types the given texts (null strings leave a field as it is) and
// ends it as answer says.
inline void answer_comment_dialog(ModalDriver& driver, SeenDialog& seen, DialogAnswer answer,
                                  const QString& internal = QString(), const QString& response = QString()) {
    driver.when_modal([&seen, answer, internal, response](QWidget* modal) {
        seen.opened = true;
        seen.title = modal->windowTitle();
        seen.size = modal->size();
        const auto labels = modal->findChildren<QLabel*>();
        if (!labels.isEmpty()) seen.header = labels.first()->text();
        const auto fields = modal->findChildren<QTextEdit*>();
        if (fields.size() == 2) {
            seen.internal = fields[0]->toPlainText();
            seen.response = fields[1]->toPlainText();
            seen.response_cursor = fields[1]->textCursor().position();
            if (!internal.isNull()) fields[0]->setPlainText(internal);
            if (!response.isNull()) fields[1]->setPlainText(response);
        }
        switch (answer) {
            case DialogAnswer::Save:
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == "Save") button->click();
                break;
            case DialogAnswer::Escape:
            case DialogAnswer::Close: {
                // Texts that were changed are thrown away only after the dialog asked.
                ModalDriver discard;
                discard.press(QMessageBox::Discard);
                if (answer == DialogAnswer::Escape)
                    QTest::keyClick(modal, Qt::Key_Escape);
                else
                    modal->close();
                seen.asked_to_discard = discard.answered();
                break;
            }
        }
    });
}

// A left press on the page canvas of page_index, as the user makes it.
inline void press(PDFViewer& viewer, int page_index, QPoint pos) {
    ClickableLabel* canvas = viewer.page_column().canvas_at(page_index);
    QVERIFY(canvas);
    QTest::mousePress(canvas, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, pos);
}

// Places a point as the user does: a press on the page, the texts typed, "Save".
inline void place_point(PDFViewer& viewer, int page_index, QPoint pos, const QString& internal,
                        const QString& response = QString()) {
    ModalDriver driver;
    SeenDialog seen;
    answer_comment_dialog(driver, seen, DialogAnswer::Save, internal, response);
    press(viewer, page_index, pos);
    QVERIFY(seen.opened);
}

}  // namespace tallimar::test
