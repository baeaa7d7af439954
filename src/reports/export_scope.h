#pragma once

#include "review/point_status.h"

namespace tallimar {

// Who an export is for: the customer sees responses only, the team also the internal remarks.
enum class Audience { Customer, Internal };

// Which points an export covers: every point, or, for the next round with the customer, the points
// that are not closed yet, each with its status and the customer's reply beside our response.
enum class Round { All, Next };

// Whether a point of that status goes into an export for the round.
inline bool in_round(PointStatus status, Round round) {
    return round == Round::All || status != PointStatus::Closed;
}

}  // namespace tallimar
