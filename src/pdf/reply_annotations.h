#pragma once

#include <QString>
#include <vector>

namespace tallimar::pdf {

// A markup annotation of a page as the file holds it: what a reader answering our notes writes
// (a reply, a review state) and the notes themselves. Texts are decoded; the date is /M as written.
struct FileAnnotation {
    int page_index = 0;
    // The annotation's object number, which another annotation's /IRT names; 0 for an annotation
    // written into the page's /Annots directly, which nothing can name.
    int object = 0;
    // What /IRT names: an object number, 0 without /IRT, or not_a_reference when /IRT is there but
    // names nothing (a damaged file).
    int in_reply_to = 0;
    static constexpr int not_a_reference = -1;
    bool group = false;   // /RT /Group: grouped with the annotation /IRT names, not an answer to it
    QString subtype;      // "Text", "FreeText" ...
    QString name;         // /NM
    QString author;       // /T
    QString contents;     // /Contents
    QString modified;     // /M, as the file writes it ("D:20260102030405Z")
    QString state;        // /State: "Accepted" ...
    QString state_model;  // /StateModel: "Review", "Marked"
};

struct FileAnnotations {
    // Page by page, and on a page in /Annots order. Popups are left out: they answer nothing.
    std::vector<FileAnnotation> annotations;
    // The pages whose annotations could not be read (zero-based), each with the reason; the other
    // pages are read all the same.
    struct UnreadablePage {
        int page_index = 0;
        QString reason;
    };
    std::vector<UnreadablePage> unreadable_pages;
    // Annotations on readable pages that were passed over because their own object is damaged.
    int damaged_annotations = 0;
};

// The markup annotations on every page of the PDF at path, read from the page objects without
// drawing anything. Runs within the run limit of the calling thread. Throws PdfError when the
// file cannot be opened, needs a password, has no pages, or the run ends early.
FileAnnotations read_file_annotations(const QString& path);

}  // namespace tallimar::pdf
