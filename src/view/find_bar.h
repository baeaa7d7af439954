#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace tallimar {

// The bar above the pages that takes the text to find: Enter goes to the next hit, Shift+Enter to
// the previous one, Esc closes it. It says how far the search is; the window does the finding.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    QString text() const;
    // Shows the bar with the field focused and its text selected, so typing replaces it.
    void open();
    void set_status(const QString& status);
    QString status() const;
    QLineEdit* field() const { return field_; }

signals:
    void text_edited(const QString& text);
    void next();
    void previous();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace tallimar
