#pragma once

class QLineEdit;

namespace tallimar {

// Gives the field its clear button when it first takes the focus or a text. The button's icon is
// looked up in the icon theme, which costs milliseconds while the window is being built, and the
// button only shows once there is text to clear.
void add_clear_button_when_used(QLineEdit* field);

}  // namespace tallimar
