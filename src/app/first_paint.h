#pragma once

#include <functional>

class QWidget;

namespace tallimar {

// Runs `work` from the event loop once `window`, just shown, has been painted on the screen for
// the first time, so that work the user does not see yet does not hold up the window's first
// picture. Runs it at once when the window is on the screen already or is not shown. Work still
// waiting when the window goes away runs then.
void after_first_paint(QWidget* window, std::function<void()> work);

// Has the first paint of `window`, just shown, draw `first` and what holds it, and nothing beside
// them: every other widget (menus, bars, panels, scroll bars) is left out of that paint and drawn
// in the next, once the first picture is on the screen. The layout is the final one, so that
// nothing moves when the rest comes. Nothing is left out when the window is on the screen already
// or is not shown.
void paint_first_only(QWidget* window, QWidget* first);

// Has the memory that `window`, just shown, is painted into mapped in one step just before its
// first paint, rather than page by page as that paint first writes it: on some systems (virtual
// machines above all) those faults cost more than the painting.
void prepare_first_paint(QWidget* window);

}  // namespace tallimar
