#pragma once

#include <QString>
#include <vector>

#include "pdf_fixtures.h"

// One-page documents turned every way, each with one note at a known point, for checking where
// readers draw the note's icon.
namespace tallimar::test {

struct TurnedNoteCase {
    const char* name;  // a table row's name
    const char* file;  // the base name of the files written for it
    FixturePage page;
    double norm_x;  // the point, as fractions of the displayed page from its top-left corner
    double norm_y;
};

// /Rotate 0, 90, 180 and 270, offset MediaBoxes, and a point near the displayed page's far corner.
std::vector<TurnedNoteCase> turned_note_cases();

// The note every case carries, with the id its texts start with.
inline constexpr char turned_note_id[] = "1.1";

// Writes the case's document to folder as "{file}.pdf" and its copy with the note as
// "{file}_notes.pdf"; returns the copy's path. Throws when either cannot be written.
QString write_turned_note_case(const QString& folder, const TurnedNoteCase& turned);

}  // namespace tallimar::test
