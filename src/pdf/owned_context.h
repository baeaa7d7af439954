#pragma once

#include <mupdf/fitz.h>

#include <QString>

#include "pdf/document.h"

namespace tallimar::pdf {

// A MuPDF context of our own for one writing job: the report writer and the page marker keep no
// MuPDF state between calls, and a private context keeps their font and object caches out of the
// viewer's way.
class OwnedContext {
public:
    OwnedContext();
    ~OwnedContext();
    OwnedContext(const OwnedContext&) = delete;
    OwnedContext& operator=(const OwnedContext&) = delete;

    fz_context* get() const { return ctx_; }

    // The message of the error just caught; call it inside fz_catch only.
    QString caught_message() const;

private:
    fz_context* ctx_;
};

}  // namespace tallimar::pdf
