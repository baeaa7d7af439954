#pragma once

#include <QString>

namespace tallimar {

// One status line on standard output (UTF-8), flushed at once so it interleaves correctly with
// whatever else the process prints.
void print_status(const QString& line);

}  // namespace tallimar
