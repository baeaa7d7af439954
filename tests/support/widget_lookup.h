#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tallimar::test {

// The push button under root with exactly this text, or null.
inline QPushButton* find_button(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

}  // namespace tallimar::test
