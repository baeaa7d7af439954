/*
 * Maps the carry state of a point to the text in its JSON record and back, through one table that
 * serves both directions. CarryState::None has no row: it reads as empty text, and a record that
 * is no object or has a missing, non-string or unknown state gives None, which is_placed counts as
 * placed.
 */
#include "review/carried_point.h"

#include <array>
#include <utility>

#include "review/comment_store.h"

namespace tallimar {

namespace {

// Changing a text here makes records already written with the old one read as None.
constexpr std::array<std::pair<CarryState, const char*>, 4> state_names{{
    {CarryState::Carried, "carried"},
    {CarryState::TextChanged, "text changed"},
    {CarryState::NotFound, "not found"},
    {CarryState::PlacedByHand, "placed by hand"},
}};

}  // namespace

QString carry_state_text(CarryState state) {
    for (const auto& [known, name] : state_names)
        if (known == state) return QString::fromLatin1(name);
    return QString();
}

CarryState carry_state(const Json& record) {
    if (!record.is_object()) return CarryState::None;
    const auto it = record.find(carry_key::state);
    if (it == record.end() || !it->is_string()) return CarryState::None;
    const std::string& text = it->get_ref<const std::string&>();
    for (const auto& [known, name] : state_names)
        if (text == name) return known;
    return CarryState::None;
}

bool is_placed(const Json& record) { return carry_state(record) != CarryState::NotFound; }

QString carry_text(const Json& record, const char* key) { return CommentStore::text(record, key); }

}  // namespace tallimar
