#pragma once

#include <QString>
#include <functional>

namespace tallimar::pdf {

// Where MuPDF's warnings (and the messages of errors it recovers from) go; without a handler they
// go to standard error. The handler runs on the thread that called into MuPDF and must not throw.
void set_warning_handler(std::function<void(const QString&)> handler);

}  // namespace tallimar::pdf
