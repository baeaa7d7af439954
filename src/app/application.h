#pragma once

#include <QApplication>

namespace tallimar {

// Routes exceptions that escape any event handler to the crash hook.
class TallimarApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tallimar
