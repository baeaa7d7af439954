#pragma once

#include <functional>

class QWidget;

namespace tallimar {

// Runs `work` from the event loop once `window`, just shown, has been painted on the screen for
// the first time, so that work the user does not see yet does not hold up the window's first
// picture. Runs it at once when the window is on the screen already or is not shown. Work still
// waiting when the window goes away runs then.
void after_first_paint(QWidget* window, std::function<void()> work);

// Has the memory that `window`, just shown, is painted into mapped in one step just before its
// first paint, rather than page by page as that paint first writes it: on some systems (virtual
// machines above all) those faults cost more than the painting.
void prepare_first_paint(QWidget* window);

}  // namespace tallimar
