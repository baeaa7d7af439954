#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace tallimar {

// A bar above the pages for what the user should know but need not fear: a colleague on the
// document, what a merge brought in. Its text is shown as plain text (names come from files of the
// project folder); each answer is a button, and "Close" hides the bar.
class NoticeBar : public QFrame {
    Q_OBJECT

public:
    struct Answer {
        QString text;
        std::function<void()> run;
    };
    explicit NoticeBar(const QString& object_name, QWidget* parent = nullptr);
    // Shows text with the answers' buttons, and "Close" when closable.
    void show_notice(const QString& text, const std::vector<Answer>& answers = {}, bool closable = true);
    QString text() const;
    // The bar's colours come with its first showing: a style sheet costs the start of the window
    // time, and most windows never show the bar.
    void setVisible(bool visible) override;

private:
    QLabel* message_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
};

}  // namespace tallimar
