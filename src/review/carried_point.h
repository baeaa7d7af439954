#pragma once

#include <QString>

#include "files/json.h"

namespace tallimar {

// A point carried over from an earlier revision of its document keeps where it came from in keys
// of its record that the comment file's other readers keep and ignore:
//   "previous_id"       its id in the earlier revision ("12.1")
//   "previous_document" the earlier revision's file name ("Pump spec Rev A.pdf")
//   "carry_state"       how it was carried (carry_state_text)
//   "previous_text"     the text line it stood on in the earlier revision
//   "new_text"          the line it stands on now, where that line's text changed
// A point that was not found in the new revision keeps its old position values, but no position
// on its page: the view draws no dot for it and the customer's outputs leave it out until the
// reviewer places it by hand.
namespace carry_key {
inline constexpr char previous_id[] = "previous_id";
inline constexpr char previous_document[] = "previous_document";
inline constexpr char state[] = "carry_state";
inline constexpr char previous_text[] = "previous_text";
inline constexpr char new_text[] = "new_text";
}  // namespace carry_key

enum class CarryState {
    None,         // placed in this revision
    Carried,      // its text was found unchanged
    TextChanged,  // a close match of its text was found
    NotFound,     // its text is gone; not placed yet
    PlacedByHand  // not found, then placed by the reviewer
};

// "carried", "text changed", "not found", "placed by hand"; empty for None.
QString carry_state_text(CarryState state);
// The state a record names; None for a record without one or with a value this program does not know.
CarryState carry_state(const Json& record);
// Whether the point has a place on its page: every point except one not found and not yet placed.
bool is_placed(const Json& record);
// The record's text under key, or empty.
QString carry_text(const Json& record, const char* key);

}  // namespace tallimar
