/*
 * Turns an exception that escapes event delivery into a report, and the event counts as unhandled.
 */
#include "app/application.h"

#include "base/crash_hook.h"

namespace tallimar {

bool TallimarApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handle_current_exception();
        return false;
    }
}

}  // namespace tallimar
