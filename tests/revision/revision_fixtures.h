#pragma once

// Two revisions of a small specification, written by the tests: clauses with a numbered heading
// and lines of running text, 14 points apart.
#include <QString>
#include <QStringList>
#include <vector>

#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "revision/revision_text.h"

namespace tallimar::test {

// Distinct sentences of a pump specification, none a close wording of another.
inline const QStringList& spec_sentences() {
    static const QStringList sentences{
        "The pump casing is cast in duplex stainless steel",
        "Impellers are balanced dynamically before assembly",
        "Mechanical seals follow the plan agreed with the buyer",
        "Bearings run in an oil bath with a constant level oiler",
        "Every flange is drilled to the class of its nozzle",
        "Motors carry an increased safety rating for zone one",
        "Painting is applied in three coats over blasted steel",
        "Noise at one metre stays under eighty five decibels",
        "A hydrostatic test at one and a half times design pressure",
        "Spare parts for two years of operation are quoted apart",
        "Drawings are delivered as native files and as PDF",
        "The vendor witnesses the performance test on site",
        "Baseplates are grouted after the alignment is checked",
        "Couplings are of the flexible spacer type with guard",
        "Vibration is measured at each bearing housing",
        "Nameplates are of stainless steel fixed with rivets",
        "Instruments are wired to a junction box at the skid edge",
        "Cooling water connections are brought to the skid edge",
        "Lifting lugs are sized for the complete assembly",
        "Documentation is written in the language of the site",
    };
    return sentences;
}

// A page of a clause: its heading at the top, then the given lines.
inline std::vector<FixtureText> clause_page(const QString& heading, const QStringList& lines) {
    std::vector<FixtureText> page{{heading, 72, 72, 14}};
    double y = 100;
    for (const QString& line : lines) {
        page.push_back({line, 72, y, 11});
        y += 14;
    }
    return page;
}

// Where a point on a page's line stands: 30 points into the line, at its middle height; normalised.
inline QPointF point_on(const FixtureText& line, double into = 30) {
    return {(line.x + into) / 612.0, (line.y - 0.35 * line.size) / 792.0};
}

using Pages = std::vector<std::vector<FixtureText>>;

// The first revision of the carry tests: three clauses of five lines each, one a page.
inline Pages rev_a() {
    const QStringList& s = spec_sentences();
    return {clause_page("4.1 Pumps", s.mid(0, 5)), clause_page("4.2 Seals", s.mid(5, 5)),
            clause_page("4.3 Testing", s.mid(10, 5))};
}

}  // namespace tallimar::test
