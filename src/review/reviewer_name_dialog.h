#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tallimar {

// The Edit menu's entry and the dialog that changes the user's own name (see reviewer_name.h).
inline constexpr char your_name_entry_text[] = "Your name…";
inline constexpr char your_name_title[] = "Your name";
inline constexpr char your_name_label_text[] =
    "Your name as colleagues see it on the points you make or change, while you have a document open, "
    "and on the comments you export:";
inline constexpr char your_name_blank_text[] = "A name cannot be empty.";
inline constexpr char your_name_tooltip[] =
    "Your name on the points you make or change and on the comments you export. Click to change it.";

// Asks for the user's name, current filled in; OK is refused while the field is blank. The name
// given, trimmed; nothing when cancelled.
std::optional<QString> ask_reviewer_name(QWidget* parent, const QString& current);

}  // namespace tallimar
