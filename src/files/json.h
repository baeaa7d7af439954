#pragma once

#include <nlohmann/json.hpp>

namespace tallimar {

// Insertion-ordered JSON value: every file the program reads is written back in its own key order.
using Json = nlohmann::ordered_json;

}  // namespace tallimar
