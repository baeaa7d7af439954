/*
 * Checks the comparison of two document revisions at two levels. The first test writes both
 * revisions as PDFs, reads their text back and compares the whole list of changed lines, so a line
 * wrongly reported fails it as surely as one that is missed. Its second revision mixes real edits
 * with a moved sentence and renumbered footers, neither of which may be listed. The second test
 * feeds pairs of strings to the word comparison and turns the returned ranges back into text.
 */
#include <QTemporaryDir>
#include <QTest>

#include "revision/revision_changes.h"
#include "revision_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// The slices taken from this list in the test match those in rev_a(), so any difference between
// the revisions comes from the edits made there.
const QStringList& s = spec_sentences();

// Three clauses of five lines, one a page, each page with a running footer that numbers it.
Pages numbered(Pages pages, int first_number = 1) {
    // The footer is appended last, which leaves the indices of the heading and sentences as they
    // were. It stands at y 760, well below the body. The number follows the page's position, so
    // clause 4.1 reads "page 1" in rev A and "page 2" once a page precedes it.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i].push_back({QString("Pump specification, page %1").arg(first_number + int(i)), 72, 760, 9});
    return pages;
}

Pages numbered_rev_a() { return numbered(tallimar::test::rev_a()); }

QString describe(const LineChange& change) {
    // Indexed by the numeric value of the change's kind, so the order of these words must follow
    // the order of ChangeKind.
    const char* kinds[] = {"added", "removed", "changed"};
    return QString("%1 p%2: %3|%4")
        .arg(kinds[int(change.kind)])
        .arg(change.new_page + 1)
        .arg(change.old_text, change.new_text);
}

}  // namespace

class RevisionChangesTest : public QObject {
    Q_OBJECT

private slots:
    void lists_what_changed_and_nothing_that_only_moved() {
        QTemporaryDir dir;
        // Clause pages begin at index 1 here, one later than in rev A, because of the history page
        // in front.
        Pages b{
            clause_page("1 Revision history", {"Rev B issued for enquiry", "Answers to the first review"}),
            clause_page("4.1 Pumps", s.mid(0, 5)), clause_page("4.2 Seals", s.mid(5, 5)),
            clause_page("4.3 Testing", s.mid(10, 5))};
        // Must come before the painting line is erased from the same page, which would move this
        // sentence from index 3 to 2.
        b[2][3].text = "Noise at one metre stays under eighty decibels";                 // reworded
        b[1].erase(b[1].begin() + 2);                                                    // impellers removed
        b[3].push_back({"Welding procedures are qualified to ISO 15614", 72, 200, 11});  // added
        // Copied before the erase, since the original is gone afterwards. It gets a new height
        // because its old one, 114, is where the second sentence of clause 4.3 already stands.
        FixtureText painting = b[2][2];  // painting moves to 4.3
        b[2].erase(b[2].begin() + 2);
        painting.y = 230;
        b[3].push_back(painting);
        b = numbered(b);  // every footer's number moves on by one

        const auto old_doc = pdf::Document::open(write_text_pdf(dir.path(), "a.pdf", numbered_rev_a()));
        const auto new_doc = pdf::Document::open(write_text_pdf(dir.path(), "b.pdf", b));
        const RevisionChanges changes = compare_revisions(RevisionText(*old_doc), RevisionText(*new_doc));

        // Lines of the new first page are left aside and counted separately below. A removed line
        // has no place of its own in the new revision, yet it carries a page there: the impellers
        // are listed on p2, where clause 4.1 now is.
        QStringList listed;
        for (const LineChange& change : changes.lines)
            if (change.new_page > 0) listed << describe(change);
        QCOMPARE(listed, QStringList({
                             "removed p2: Impellers are balanced dynamically before assembly|",
                             "changed p3: Noise at one metre stays under eighty five decibels|"
                             "Noise at one metre stays under eighty decibels",
                             "added p4: |Welding procedures are qualified to ISO 15614",
                         }));
        // Page numbers are zero-based. The three added lines counted next are the heading and its
        // two sentences; the footer is not among them.
        QCOMPARE(changes.new_pages, std::vector<int>{0});
        // The first page is all new: its lines are listed as added.
        QCOMPARE(
            std::count_if(changes.lines.begin(), changes.lines.end(),
                          [](const LineChange& c) { return c.new_page == 0 && c.kind == ChangeKind::Added; }),
            3);

        // Safe to dereference because the list compared above contains a changed line, and the
        // test would have ended there otherwise.
        const LineChange& changed =
            *std::find_if(changes.lines.begin(), changes.lines.end(),
                          [](const LineChange& c) { return c.kind == ChangeKind::Changed; });
        // "five" is gone; nothing was put in its place.
        QCOMPARE(changed.old_words.size(), size_t(1));
        // Ranges run from a begin to an end that is not included, while mid() takes a length. Here
        // "five" covers 38 to 42, a length of 4.
        QCOMPARE(changed.old_text.mid(changed.old_words[0].first,
                                      changed.old_words[0].second - changed.old_words[0].first),
                 QString("five"));
        QVERIFY(changed.new_words.empty());
    }

    void changed_words_are_marked_on_both_sides_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("put_in");
        QTest::newRow("one word swapped")
            << "rated at 10 bar gauge"
            << "rated at 16 bar gauge" << QStringList{"10"} << QStringList{"16"};
        // The words "be", "by" and "the" are common to both and split the change into three ranges
        // on each side.
        QTest::newRow("words apart") << "shall be supplied by the vendor"
                                     << "may be quoted by the buyer"
                                     << QStringList{"shall", "supplied", "vendor"}
                                     << QStringList{"may", "quoted", "buyer"};
        QTest::newRow("case and accents are no change") << "Flänsch to DIN"
                                                        << "FLANSCH to din" << QStringList{} << QStringList{};
        // Neighbouring new words form a single range that includes the space between them.
        QTest::newRow("a run of new words")
            << "Seals"
            << "Seals and gaskets" << QStringList{} << QStringList{"and gaskets"};
    }

    void changed_words_are_marked_on_both_sides() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, put_in);
        const auto [in_a, in_b] = changed_words(a, b);
        // Cuts the marked ranges out of the text, so a failure shows words and not bare positions.
        const auto texts = [](const QString& text, const TextRanges& ranges) {
            QStringList out;
            for (const auto& [begin, end] : ranges) out << text.mid(begin, end - begin);
            return out;
        };
        QCOMPARE(texts(a, in_a), gone);
        QCOMPARE(texts(b, in_b), put_in);
    }
};

// No widgets are involved, so a core application is enough.
QTEST_GUILESS_MAIN(RevisionChangesTest)
#include "revision_changes_test.moc"
