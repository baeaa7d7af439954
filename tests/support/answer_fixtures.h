#pragma once

#include <QString>
#include <vector>

namespace tallimar::test {

// An annotation that a customer's PDF reader adds to a returned PDF with comments: a reply (a text
// annotation whose /IRT names what it answers), a review state (the same with /State and
// /StateModel), or a note of the customer's own.
struct FixtureAnswer {
    int page = 0;            // zero-based
    QString answers_name;    // /IRT: the annotation with this /NM, or our note of this point id, on any page
    int answers_entry = -1;  // /IRT: else the annotation added for this earlier entry of the list
    QString name;            // its own /NM; none when empty
    QString author;          // /T
    QString contents;        // /Contents
    QString modified;        // /M exactly as given; none when empty
    QString state;           // /State; none when empty
    QString state_model;     // /StateModel; none when empty
    bool group = false;      // /RT /Group
};

// Adds the answers to the PDF at path in list order and saves it in place as an update appended to
// the file, as a reader saves. Throws std::runtime_error when MuPDF fails or a name is not found.
void add_answers(const QString& path, const std::vector<FixtureAnswer>& answers);

}  // namespace tallimar::test
