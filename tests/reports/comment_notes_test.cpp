/*
 * Checks how review points held as JSON in a CommentStore become notes per page, and how placed
 * notes become an XFDF document. The note tests fill a store by hand, call notes_from_store for an
 * audience and a round, and compare ids and texts exactly, blank lines and order included. The
 * XFDF test starts from rectangles that are already placed, and parses the written bytes back
 * through read_xfdf, so it compares parsed values and not raw markup. Each test builds its own
 * data, so none depends on another having run.
 */
#include <QDateTime>
#include <QTest>
#include <QXmlStreamReader>

#include "reports/comment_notes.h"

using namespace tallimar;

namespace {

CommentStore store_with_points() {
    CommentStore store = CommentStore::with_empty_pages(3);
    // The padding around both texts is deliberate: the expected notes hold them trimmed.
    store.json()["0"]["1.1"] = {
        {"internal", "  check bolts "}, {"response", " Accepted. "}, {"norm_x", 0.5}, {"norm_y", 0.25}};
    // A response of spaces only counts as empty, so this point gives the customer no note but
    // still gives the team one.
    store.json()["0"]["1.2"] = {
        {"internal", "only internal"}, {"response", "  "}, {"norm_x", 0.1}, {"norm_y", 0.1}};
    store.json()["2"]["3.1"] = {{"internal", ""}, {"response", "See 4.2"}, {"norm_x", 0.9}, {"norm_y", 0.9}};
    // Page key "7" lies past the three pages the tests pass as page count, so this point must
    // yield no note even though both its texts are filled.
    store.json()["7"]["8.1"] = {{"internal", "beyond"}, {"response", "beyond"}};
    return store;
}

struct XfdfNote {
    QString page, rect, name, title, contents, popup_rect, creationdate, flags;
};

// Reads an XFDF file back as any importer would: namespace-aware, every text annotation with its
// attributes, its contents and its popup.
std::vector<XfdfNote> read_xfdf(const QByteArray& bytes, QString* href) {
    std::vector<XfdfNote> notes;
    QXmlStreamReader xml(bytes);
    const QString ns = "http://ns.adobe.com/xfdf/";
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // One element outside the XFDF namespace voids the whole result, which the caller then
        // sees as a wrong note count.
        if (xml.namespaceUri() != ns) return {};
        if (xml.name() == u"text") {
            XfdfNote note;
            const auto a = xml.attributes();
            note.page = a.value("page").toString();
            note.rect = a.value("rect").toString();
            note.name = a.value("name").toString();
            note.title = a.value("title").toString();
            note.creationdate = a.value("creationdate").toString();
            note.flags = a.value("flags").toString();
            // Walks the direct children of the text element and stops at its end tag. Each branch
            // must consume its child completely, or the child's own end tag would end this loop
            // early and later children would be lost.
            while (xml.readNextStartElement()) {
                if (xml.name() == u"contents")
                    note.contents = xml.readElementText();
                else {
                    // The rectangle has to be read before the skip, which moves the reader off the
                    // popup's start tag and its attributes.
                    if (xml.name() == u"popup") note.popup_rect = xml.attributes().value("rect").toString();
                    xml.skipCurrentElement();
                }
            }
            notes.push_back(note);
        } else if (xml.name() == u"f") {
            *href = xml.attributes().value("href").toString();
        }
    }
    // atEnd() also turns true on a parse error, so without this check the notes read before the
    // broken spot would pass as a complete result.
    if (xml.hasError()) return {};
    return notes;
}

}  // namespace

class CommentNotesTest : public QObject {
    Q_OBJECT

private slots:
    // The customer's notes are the customer report's points; the team's carry the remark too.
    void notes_for_each_audience() {
        const CommentStore store = store_with_points();
        const pdf::PageNotes customer = notes_from_store(store, 3, " Anna ", Audience::Customer);
        // Pages 0 and 2 have entries; page 1 has no points and gets none.
        QCOMPARE(int(customer.size()), 2);
        QCOMPARE(int(customer.at(0).size()), 1);
        QCOMPARE(customer.at(0)[0].id, QString("1.1"));
        QCOMPARE(customer.at(0)[0].contents, QString("1.1: Accepted."));
        QCOMPARE(customer.at(0)[0].author, QString("Anna"));
        QCOMPARE(customer.at(0)[0].norm_y, 0.25);
        QCOMPARE(customer.at(2)[0].contents, QString("3.1: See 4.2"));

        const pdf::PageNotes internal = notes_from_store(store, 3, "Anna", Audience::Internal);
        QCOMPARE(int(internal.at(0).size()), 2);
        QCOMPARE(internal.at(0)[0].contents, QString("1.1: Accepted.\n\nInternal remark: check bolts"));
        // With an empty response the "1.2: " prefix stays, trailing space included, and the remark
        // follows after the blank line.
        QCOMPARE(internal.at(0)[1].contents, QString("1.2: \n\nInternal remark: only internal"));
        // An empty remark adds neither the blank line nor the "Internal remark:" label.
        QCOMPARE(internal.at(2)[0].contents, QString("3.1: See 4.2"));
        QVERIFY(!internal.count(7));
    }

    // For the next round, no note for a closed point; the others tell their status and the
    // customer's reply between the response and the team's remark.
    void next_round_notes() {
        CommentStore store = CommentStore::with_empty_pages(1);
        store.json()["0"]["1.1"] = {{"internal", "ours"},
                                    {"response", "Done."},
                                    {"norm_x", 0.2},
                                    {"norm_y", 0.2},
                                    {"status", "Closed"}};
        store.json()["0"]["1.2"] = {{"internal", " bolts "}, {"response", " PN 16 offered. "},
                                    {"norm_x", 0.4},         {"norm_y", 0.6},
                                    {"status", "Rejected"},  {"customer_reply", " PN 25 needed "}};
        // Has no status field, and the expected text below reports it as "Open".
        store.json()["0"]["1.3"] = {
            {"internal", ""}, {"response", "Open one"}, {"norm_x", 0.5}, {"norm_y", 0.5}};
        const auto contents = [&](Audience audience) {
            QStringList texts;
            // The named local keeps the notes alive while the loop walks the list for page 0.
            const pdf::PageNotes notes = notes_from_store(store, 1, "Anna", audience, Round::Next);
            for (const pdf::PointNote& note : notes.at(0)) texts << note.contents;
            return texts;
        };
        QCOMPARE(contents(Audience::Customer),
                 QStringList({"1.2: PN 16 offered.\n\nStatus: Rejected\nCustomer reply: PN 25 needed",
                              "1.3: Open one\n\nStatus: Open"}));
        QCOMPARE(
            contents(Audience::Internal),
            QStringList({"1.2: PN 16 offered.\n\nStatus: Rejected\nCustomer reply: PN 25 needed\n\nInternal "
                         "remark: bolts",
                         "1.3: Open one\n\nStatus: Open"}));
        // Without a round argument the closed point 1.1 is kept, so all three points give a note.
        QCOMPARE(int(notes_from_store(store, 1, "Anna", Audience::Customer).at(0).size()), 3);
    }

    // A carried point not found in this revision has no place on its page: no note for either
    // audience. Every other carried point is where the reviewer sees it and gets its note.
    void carried_points_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("noted");
        QTest::newRow("not found") << "not found" << false;
        QTest::newRow("carried") << "carried" << true;
        QTest::newRow("text changed") << "text changed" << true;
        QTest::newRow("placed by hand") << "placed by hand" << true;
        // Only "not found" suppresses a note; an unknown state must not make a point vanish
        // silently.
        QTest::newRow("a state this program does not know") << "moved" << true;
    }
    void carried_points() {
        QFETCH(QString, state);
        QFETCH(bool, noted);
        CommentStore store = CommentStore::with_empty_pages(2);
        // A plain point without carry fields, expected in every row, so page 1 has an entry even
        // when 2.2 is dropped.
        store.json()["1"]["2.1"] = {
            {"internal", "keep"}, {"response", "Accepted."}, {"norm_x", 0.2}, {"norm_y", 0.2}};
        store.json()["1"]["2.2"] = {{"internal", "carried remark"},
                                    {"response", "Carried response."},
                                    {"norm_x", 0.4},
                                    {"norm_y", 0.6},
                                    {"previous_id", "2.5"},
                                    {"previous_document", "spec Rev A.pdf"},
                                    {"carry_state", state.toStdString()}};
        for (const Audience audience : {Audience::Customer, Audience::Internal}) {
            const pdf::PageNotes notes = notes_from_store(store, 2, "Anna", audience);
            QStringList ids;
            for (const pdf::PointNote& note : notes.at(1)) ids << note.id;
            QCOMPARE(ids, noted ? QStringList({"2.1", "2.2"}) : QStringList({"2.1"}));
        }
    }

    // Texts that XML must escape, characters beyond the BMP and control characters that XML cannot
    // hold at all come back as they went in (the last left out).
    void xfdf_reads_back() {
        // The space after \x07 ends the hex escape; a hex digit there would be read as part of the
        // character code.
        std::vector<pdf::PlacedNote> placed{
            {0, "1.1", "Anna <Müller> & \"Co\"", "1.1: a < b & c > d \"quoted\" 'single'\nsecond line 𝄞",
             QRectF(288.5, 622.5, 18, 18), QRectF(306.5, 520.5, 220, 120)},
            {4, "5.1", "", QString("5.1: bell\x07 and tab\t"), QRectF(10, 20, 18, 18),
             QRectF(28, 0, 220, 120)}};
        const QDateTime created(QDate(2026, 12, 16), QTime(9, 30, 0), Qt::UTC);
        QString href;
        const auto notes = read_xfdf(xfdf_document(placed, "Spec & Co.pdf", created), &href);
        // QCOMPARE leaves the test function on failure, so the indexing below is reached only with
        // two notes present.
        QCOMPARE(int(notes.size()), 2);
        QCOMPARE(href, QString("Spec & Co.pdf"));
        QCOMPARE(notes[0].page, QString("0"));
        QCOMPARE(notes[0].name, QString("1.1"));
        QCOMPARE(notes[0].title, QString("Anna <Müller> & \"Co\""));
        QCOMPARE(notes[0].contents, QString("1.1: a < b & c > d \"quoted\" 'single'\nsecond line 𝄞"));
        // QRectF takes x, y, width and height, while XFDF wants two corners: 288.5 + 18 = 306.5
        // and 622.5 + 18 = 640.5.
        QCOMPARE(notes[0].rect, QString("288.5,622.5,306.5,640.5"));
        // Same conversion: 306.5 + 220 = 526.5 and 520.5 + 120 = 640.5, so the popup starts at the
        // note's right edge and shares its upper y value.
        QCOMPARE(notes[0].popup_rect, QString("306.5,520.5,526.5,640.5"));
        QCOMPARE(notes[0].creationdate, QString("D:20261216093000Z"));
        // As the PDF's notes: printed, and kept upright (the rectangles are placed for that).
        QCOMPARE(notes[0].flags, QString("print,norotate"));
        QCOMPARE(notes[1].page, QString("4"));
        // QString compares null and empty as equal, so this accepts a missing title attribute as
        // well as an empty one.
        QCOMPARE(notes[1].title, QString());
        // The bell character is dropped without a substitute, while the tab, which XML allows,
        // survives.
        QCOMPARE(notes[1].contents, QString("5.1: bell and tab\t"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CommentNotesTest)
#include "comment_notes_test.moc"
