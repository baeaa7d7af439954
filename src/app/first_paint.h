#pragma once

#include <functional>

class QWidget;

namespace tallimar {

// Runs `work` from the event loop once `window`, just shown, has been painted on the screen for
// the first time, so that work the user does not see yet does not hold up the window's first
// picture. Runs it at once when the window is on the screen already or is not shown. Work still
// waiting when the window goes away runs then.
void after_first_paint(QWidget* window, std::function<void()> work);

}  // namespace tallimar
