#pragma once

namespace tallimar {

// How a dot shows where its point stands with the customer: by its colour and, so that it reads in
// grey print too, by a sign of its own (a tick, a cross, a question mark; a closed point's dot is
// hollow).
enum class DotMark { Open, Accepted, Rejected, Clarify, Closed };

}  // namespace tallimar
