/*
 * Prints a QString through std::cout, where std::endl ends and flushes the line.
 */
#include "files/status_output.h"

#include <iostream>

namespace tallimar {

void print_status(const QString& line) { std::cout << line.toStdString() << std::endl; }

}  // namespace tallimar
