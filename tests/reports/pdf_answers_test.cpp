/*
 * Checks that a customer's answers to exported review notes are read back, from an annotated PDF
 * by read_pdf_answers and from an XFDF file by read_xfdf_answers. The helpers at the top build the
 * input: a PDF exported from a comment store, a PDF written object by object, or XFDF text. A test
 * writes such a file to its own temporary folder, reads it, and compares the answers, flattened by
 * lines(), and the list of skipped comments. Refused files, a stopped run and a cancel must end in
 * an exception instead of a partial result. The tests share no state, so they can run in any order
 * or alone.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "answer_fixtures.h"
#include "base/error.h"
#include "pdf/note_annotations.h"
#include "pdf/run_limit.h"
#include "pdf_fixtures.h"
#include "reports/answer_limits.h"
#include "reports/answer_threads.h"
#include "reports/comment_notes.h"
#include "reports/pdf_answers.h"
#include "review/point_key.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A reply of the customer's reader to the annotation named to (or to the one added for the
// earlier entry to_entry).
FixtureAnswer reply(int page, const QString& to, int to_entry, const QString& name, const QString& author,
                    const QString& text, const QString& date) {
    FixtureAnswer a;
    a.page = page;
    // The target is given in one of two ways: a name with to_entry -1, or an empty name with the
    // index of an earlier entry. An empty name together with -1 makes an annotation that answers
    // nothing, such as a note of the customer's own.
    a.answers_name = to;
    a.answers_entry = to_entry;
    a.name = name;
    a.author = author;
    a.contents = text;
    a.modified = date;
    return a;
}

// A state the reader sets on the annotation named to, with the text readers give it.
FixtureAnswer state(int page, const QString& to, const QString& name, const QString& author,
                    const QString& value, const QString& model, const QString& date) {
    // The generated text, for instance "Accepted set by ..." and the author, stands in the
    // contents like a real reply. The expected lists leave it out, so a reader that took a state's
    // text for a reply would fail the comparison.
    FixtureAnswer a = reply(page, to, -1, name, author, value + " set by " + author, date);
    a.state = value;
    a.state_model = model;
    return a;
}

// One answer on one line, for comparing whole lists: point | status | reply | where | document.
QStringList lines(const CustomerAnswers& answers) {
    // A missing status prints as "-" and an empty reply as nothing, so "1.2 | Closed |  | page 1,
    // note 1.2 | " is a closed point without a reply and with an empty document. The fields key,
    // response and cut are not in the line; tests that need them compare them directly.
    QStringList out;
    for (const CustomerAnswer& a : answers.answers)
        out << QStringList{a.point, a.status ? status_text(*a.status) : QStringLiteral("-"), a.reply, a.where,
                           a.document}
                   .join(QStringLiteral(" | "));
    return out;
}

// An XFDF file of note 1.1, one reply "ok" to it, and replies r1 .. r<count> of Bob: in a ring,
// each answering the next and the last the first; or in a chain below the note, each answering the
// one before.
QByteArray reply_threads(const QString& shape, int count) {
    // The note and the reply "ok" are written for both shapes, so the point has one good answer
    // even when all the numbered replies form a ring and lead to no note.
    QByteArray out =
        "<?xml version=\"1.0\"?><xfdf><annots>\n"
        "<text page=\"0\" name=\"1.1\"><contents>1.1: x</contents></text>\n"
        "<text page=\"0\" name=\"ok\" inreplyto=\"1.1\" title=\"Bob\"><contents>ok</contents></text>\n";
    for (int i = 1; i <= count; ++i) {
        // With count 3 the ring gives r1 to r2, r2 to r3 and r3 to r1, since 3 % 3 + 1 is 1. The
        // chain gives r1 to "ok", r2 to r1 and r3 to r2, so r<i> lies i + 1 replies below the
        // note.
        const QString to = shape == "ring" ? QString("r%1").arg(i % count + 1)
                                           : (i == 1 ? QString("ok") : QString("r%1").arg(i - 1));
        // The first arg() fills both places marked %1, the name and the contents, and the second
        // fills %2 with the target. Equal name and contents let a test work out the joined reply
        // text from the count alone.
        out += QString(
                   "<text page=\"0\" name=\"r%1\" inreplyto=\"%2\" "
                   "title=\"Bob\"><contents>r%1</contents></text>\n")
                   .arg(i)
                   .arg(to)
                   .toUtf8();
    }
    return out + "</annots></xfdf>";
}

// Must return void, because the Qt Test macros leave a function with a plain return when a check
// fails. The file is closed when the QFile goes out of scope, so the bytes are on disk before the
// caller opens the path for reading.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The customer's PDF with comments as the export writes it: notes 1.1 and 1.2 on the first page,
// 2.1 and 2.2 on the second.
QString exported_pdf(const QString& folder) {
    // Pages in the store are keyed from "0", while point ids and the expected texts count from 1:
    // point 2.1 lies under "1" and is reported as page 2. The store, the PDF made by write_pdf and
    // the call of notes_from_store all have to agree on two pages.
    CommentStore store = CommentStore::with_empty_pages(2);
    store.json()["0"]["1.1"] = {
        {"internal", "x"}, {"response", "Use M12 bolts."}, {"norm_x", 0.3}, {"norm_y", 0.2}};
    store.json()["0"]["1.2"] = {
        {"internal", ""}, {"response", "Add a tolerance."}, {"norm_x", 0.6}, {"norm_y", 0.5}};
    store.json()["1"]["2.1"] = {
        {"internal", ""}, {"response", "Clause 4 contradicts 5."}, {"norm_x", 0.5}, {"norm_y", 0.5}};
    store.json()["1"]["2.2"] = {{"internal", ""}, {"response", "Typo."}, {"norm_x", 0.2}, {"norm_y", 0.8}};
    const QString source = write_pdf(folder, "spec.pdf", {{}, {}});
    const pdf::PageNotes notes = notes_from_store(store, 2, "Anna", Audience::Customer);
    const QString path = QDir(folder).filePath("spec_comments.pdf");
    // The creation time is fixed so that the file does not depend on the clock, and it lies before
    // the dates of the answers that the tests add.
    write(path, pdf::annotate_pdf(source, notes, QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC)));
    return path;
}

// A small PDF of one page whose objects from 4 on are the given annotations, listed in /Annots
// in order; annots_extra is added to that array as it stands (an inline annotation, a bad entry).
QString raw_annotated_pdf(const QString& folder, const QList<QByteArray>& annotations,
                          const QByteArray& annots_extra = {}) {
    QByteArray refs;
    // The catalog, the page tree and the page take the object numbers 1 to 3, so annotation i
    // becomes object i + 4. Two annotations give "4 0 R 5 0 R ", and the space at the end keeps
    // annots_extra apart from the last reference. The /IRT entries in the test rows rely on this
    // numbering.
    for (int i = 0; i < annotations.size(); ++i) refs += QByteArray::number(i + 4) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + refs + annots_extra + "] >>"};
    objects += annotations;
    return write_raw_pdf(folder, "raw.pdf", objects);
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table of
// rows for the slot of the same name without the ending. The test then runs once for each row and
// takes its values with QFETCH, so column names and types must match in both.
class PdfAnswersTest : public QObject {
    Q_OBJECT

private slots:
    void answers_added_by_a_reader_to_the_exported_pdf();
    void damaged_annotations_and_states_that_cannot_be_taken_data();
    void damaged_annotations_and_states_that_cannot_be_taken();
    void a_page_that_cannot_be_read_is_listed_and_the_others_are_read();
    void a_file_that_is_no_readable_pdf_throws_data();
    void a_file_that_is_no_readable_pdf_throws();
    void a_stopped_run_gives_no_half_answers();
    void answers_from_an_xfdf_export();
    void xfdf_threads_that_lead_nowhere_are_skipped();
    void refused_xfdf_files_data();
    void refused_xfdf_files();
    void an_xfdf_file_beyond_the_limit_is_refused_unread();
    void notes_give_their_point_key_and_response_data();
    void notes_give_their_point_key_and_response();
    void note_names_data();
    void note_names();
    void pdf_dates_data();
    void pdf_dates();
    void long_and_circular_threads_read_in_linear_time_data();
    void long_and_circular_threads_read_in_linear_time();
    void a_cancel_ends_an_xfdf_read();
};

void PdfAnswersTest::answers_added_by_a_reader_to_the_exported_pdf() {
    QTemporaryDir dir;
    const QString path = exported_pdf(dir.path());
    // The index in an entry that answers another counts this list from 0: 3 is r3, and 9 is the
    // customer's own note without a name. An entry put in before them shifts these numbers, and
    // the replies would then hang on the wrong annotation.
    add_answers(path,
                {
                    // 1.1: two replies by one person, the earlier one written second; then accepted.
                    reply(0, "1.1", -1, "r1", "Bob", "Second thought: M10 is enough.", "D:20260301110000Z"),
                    reply(0, "1.1", -1, "r2", "Bob", "We will change the drawing.\rIt goes out next week.",
                          "D:20260301100000Z"),
                    state(0, "1.1", "s1", "Bob", "Accepted", "Review", "D:20260301120000Z"),
                    // 2.1: a reply and a reply to that reply by someone else; rejected at 09:30 UTC, and
                    // accepted at 10:00+02'00', which comes later in the file but is 08:00 UTC: the dates
                    // decide, not the file order nor the clock time as written.
                    reply(1, "2.1", -1, "r3", "Bob", "Not agreed, see clause 5.", "D:20260302090000Z"),
                    reply(1, "", 3, "r4", "Carol", "Agreed with Bob.", "D:20260302093000Z"),
                    state(1, "2.1", "s2", "Bob", "Rejected", "Review", "D:20260303093000Z"),
                    state(1, "2.1", "s3", "Bob", "Accepted", "Review", "D:20260303100000+02'00'"),
                    // 1.2: completed, nothing said.
                    state(0, "1.2", "s4", "Bob", "Completed", "Review", "D:20260301130000Z"),
                    // 2.2: only a check mark of the reader's own, which says nothing to us.
                    state(1, "2.2", "m1", "Bob", "Marked", "Marked", "D:20260301130000Z"),
                    // A note of the customer's own without a name, and a reply to it.
                    reply(1, "", -1, "", "Dave", "Why is this page empty?", "D:20260301130000Z"),
                    reply(1, "", 9, "r5", "Erin", "Because it is.", "D:20260301140000Z"),
                });

    const CustomerAnswers answers = read_pdf_answers(path);
    // For 1.1 the reply of 10:00 comes before the one of 11:00, although it was written second,
    // and its carriage return becomes a line feed. One author replied there, so no name is put
    // before the texts; 2.1 has two authors, so each text starts with its author. Point 2.2 has no
    // line, as a mark of the reader's own is neither a status nor a reply.
    QCOMPARE(
        lines(answers),
        (QStringList{"1.1 | Accepted | We will change the drawing.\nIt goes out next week.\n\nSecond "
                     "thought: M10 is enough. | page 1, note 1.1 | ",
                     "1.2 | Closed |  | page 1, note 1.2 | ",
                     "2.1 | Rejected | Bob: Not agreed, see clause 5.\n\nCarol: Agreed with Bob. | page 2, "
                     "note 2.1 | "}));
    // Just the reply to the customer's own note is reported, because its text would otherwise be
    // lost without a word. That note itself answers nothing and is not listed, and neither is the
    // mark on 2.2.
    QCOMPARE(
        answers.skipped,
        (std::vector<QString>{"page 2: a reply by Erin to a comment that is not one of the review's notes"}));
}

void PdfAnswersTest::damaged_annotations_and_states_that_cannot_be_taken_data() {
    QTest::addColumn<QList<QByteArray>>("annotations");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("skipped");

    // Put first in the list, this note is object 4, so a row answers it with /IRT 4 0 R and
    // answers the annotation after it with /IRT 5 0 R.
    const QByteArray note =
        "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (1.1) /Contents (1.1: x) >>";
    // The 4 here is a plain number that happens to equal the note's object number. It must not be
    // taken for a reference, so the reply has no target and is listed as skipped.
    QTest::newRow("IRT that is no reference")
        << QList<QByteArray>{note, "<< /Subtype /Text /IRT 4 /T (Bob) /Contents (yes) >>"} << QByteArray()
        << QStringList() << QStringList{"page 1: a reply by Bob to a comment that is not in the file"};
    // Without /T the message has no "by ..." part, where the row before this one names the author.
    QTest::newRow("IRT to an object that is not there")
        << QList<QByteArray>{note, "<< /Subtype /Text /IRT 40 0 R /Contents (yes) >>"} << QByteArray()
        << QStringList() << QStringList{"page 1: a reply to a comment that is not in the file"};
    // The state targets object 5, the reply, and not object 4, the note. The reply is still taken
    // for 1.1, but the point gets no status and the state goes to the skipped list.
    QTest::newRow("a state on a reply is not the note's")
        << QList<
               QByteArray>{note, "<< /Subtype /Text /IRT 4 0 R /Contents (why) >>",
                           "<< /Subtype /Text /IRT 5 0 R /T (Bob) /State (Accepted) /StateModel (Review) >>"}
        << QByteArray() << QStringList{"1.1 | - | why | page 1, note 1.1 | "}
        << QStringList{"page 1: a review state by Bob set on a reply to note 1.1, not on the note"};
    // The unknown value is quoted in the message. With neither a status nor a reply the note gives
    // no answer at all, so the answers are empty.
    QTest::newRow("an unknown review state")
        << QList<QByteArray>{note, "<< /Subtype /Text /IRT 4 0 R /State (Maybe) /StateModel (Review) >>"}
        << QByteArray() << QStringList()
        << QStringList{"page 1: an unknown review state \"Maybe\" on note 1.1"};
    // None is dated a day after Accepted and so leaves the point without a status, shown as "-".
    // The reply is needed to see this: a point with no status and no reply would have no line.
    QTest::newRow("None takes back an earlier state")
        << QList<QByteArray>{note,
                             "<< /Subtype /Text /IRT 4 0 R /State (Accepted) /StateModel (Review) /M "
                             "(D:20260101000000Z) >>",
                             "<< /Subtype /Text /IRT 4 0 R /State (None) /StateModel (Review) /M "
                             "(D:20260102000000Z) >>",
                             "<< /Subtype /Text /IRT 4 0 R /Contents (Let us talk.) >>"}
        << QByteArray() << QStringList{"1.1 | - | Let us talk. | page 1, note 1.1 | "} << QStringList();
    // One of the two states has no date, so dates cannot order them and the place in the file
    // decides. Cancelled comes last and wins over a state dated 2027, and it is reported as
    // Closed, just as Completed is.
    QTest::newRow("without dates the last state in the file wins")
        << QList<QByteArray>{note,
                             "<< /Subtype /Text /IRT 4 0 R /State (Rejected) /StateModel (Review) /M "
                             "(D:20270101000000Z) >>",
                             "<< /Subtype /Text /IRT 4 0 R /State (Cancelled) /StateModel (Review) >>"}
        << QByteArray() << QStringList{"1.1 | Closed |  | page 1, note 1.1 | "} << QStringList();
    QTest::newRow("a state without its model is a review state")
        << QList<QByteArray>{note, "<< /Subtype /Text /IRT 4 0 R /State (Rejected) >>"} << QByteArray()
        << QStringList{"1.1 | Rejected |  | page 1, note 1.1 | "} << QStringList();
    // /Completed is a PDF name object, where the other rows use strings such as (Accepted). Both
    // forms have to give the same status.
    QTest::newRow("state and model written as names")
        << QList<QByteArray>{note, "<< /Subtype /Text /IRT 4 0 R /State /Completed /StateModel /Review >>"}
        << QByteArray() << QStringList{"1.1 | Closed |  | page 1, note 1.1 | "} << QStringList();
    // /RT /Group ties an annotation to another as part of one markup, so its /IRT makes no reply.
    // It adds nothing to the answers and is not reported as skipped either.
    QTest::newRow("a grouped annotation is no reply")
        << QList<QByteArray>{note, "<< /Subtype /Highlight /IRT 4 0 R /RT /Group /Contents (grouped) >>"}
        << QByteArray() << QStringList() << QStringList();
    // Object 4 bears the name of a point but answers the square, object 6, so it does not count as
    // a note. Object 5 answers object 4, and its thread ends at the same square, which is why both
    // are listed with the same message.
    QTest::newRow("a note that answers something is no note of ours")
        << QList<QByteArray>{"<< /Subtype /Text /NM (1.1) /IRT 6 0 R /Contents (a) >>",
                             "<< /Subtype /Text /IRT 4 0 R /Contents (b) >>", "<< /Subtype /Square >>"}
        << QByteArray() << QStringList()
        << QStringList{"page 1: a reply to a comment that is not one of the review's notes",
                       "page 1: a reply to a comment that is not one of the review's notes"};
    // The array gets four more entries: a number, a string, a dictionary written in place and a
    // reference to an object that does not exist. Three of them are counted together in one line,
    // and the good reply listed before them is still taken.
    QTest::newRow("a damaged entry and an inline note are read past")
        << QList<QByteArray>{note, "<< /Subtype /Text /IRT 4 0 R /Contents (fine) >>"}
        << QByteArray("42 (text) << /Subtype /Text /NM (9.9) /Contents (inline) >> 99 0 R")
        << QStringList{"1.1 | - | fine | page 1, note 1.1 | "}
        << QStringList{"3 damaged comments could not be read"};
}

void PdfAnswersTest::damaged_annotations_and_states_that_cannot_be_taken() {
    QFETCH(QList<QByteArray>, annotations);
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, skipped);
    QTemporaryDir dir;
    const CustomerAnswers read = read_pdf_answers(raw_annotated_pdf(dir.path(), annotations, extra));
    QCOMPARE(lines(read), answers);
    // The vector is turned into a QStringList so that both sides have one type and a failed
    // comparison can show the strings that differ.
    QCOMPARE(QStringList(read.skipped.begin(), read.skipped.end()), skipped);
}

void PdfAnswersTest::a_page_that_cannot_be_read_is_listed_and_the_others_are_read() {
    QTemporaryDir dir;
    // The last of three pages is the page tree itself, a circle that MuPDF refuses to walk.
    const QString path = write_raw_pdf(
        dir.path(), "gap.pdf",
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 2 0 R] /Count 3 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R] >>",
         "<< /Subtype /Text /NM (1.1) /Contents (1.1: x) >>",
         "<< /Subtype /Text /IRT 5 0 R /Contents (yes) >>",
         "<< /Subtype /Text /IRT 5 0 R /Contents (and more) >>"});
    const CustomerAnswers answers = read_pdf_answers(path);
    // Object 7 lies on page 2 but answers object 5 on page 1. Its text joins the answer to 1.1, so
    // replies are matched to notes across pages and not page by page.
    QCOMPARE(lines(answers), QStringList{"1.1 | - | yes\n\nand more | page 1, note 1.1 | "});
    QCOMPARE(answers.skipped.size(), size_t(1));
    // Only the start is compared, since the reason in brackets is free to change its wording.
    QVERIFY2(answers.skipped[0].startsWith("page 3: its comments could not be read ("),
             qPrintable(answers.skipped[0]));
}

void PdfAnswersTest::a_file_that_is_no_readable_pdf_throws_data() {
    QTest::addColumn<int>("kind");
    // An empty message is contained in every string, so for the noise and the missing file the
    // test asks for an Error without fixing its text. The password row also requires the word
    // "password".
    QTest::addColumn<QString>("message");
    QTest::newRow("noise") << 0 << "";
    QTest::newRow("password") << 1 << "password";
    QTest::newRow("missing") << 2 << "";
}

void PdfAnswersTest::a_file_that_is_no_readable_pdf_throws() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = kind == 0   ? write_damaged_pdf(dir.path(), "noise.pdf")
                         : kind == 1 ? write_encrypted_pdf(dir.path(), "locked.pdf", "secret", {{}})
                                     : dir.filePath("none.pdf");
    // QFAIL records the failure and returns without throwing, so the handler below does not catch
    // it. An exception that is not an Error passes the handler by and fails the test too.
    try {
        read_pdf_answers(path);
        QFAIL("no error");
    } catch (const Error& error) {
        QVERIFY2(QString(error.what()).contains(message), error.what());
    }
}

void PdfAnswersTest::a_stopped_run_gives_no_half_answers() {
    QTemporaryDir dir;
    const QString path = exported_pdf(dir.path());
    add_answers(path, {reply(0, "1.1", -1, "r1", "Bob", "Fine.", "D:20260301110000Z")});
    // A full read first shows that the file itself is good, so the exception further down can come
    // just from the stopped limit.
    QCOMPARE(read_pdf_answers(path).answers.size(), size_t(1));
    const pdf::RunLimit limit;
    limit.stop();
    // The scope puts the reads that follow under the limit until the test ends. It is declared
    // after the limit and therefore destroyed before it, so it does not outlive what it refers to.
    const pdf::RunScope scope(limit);
    QVERIFY_THROWS_EXCEPTION(Error, read_pdf_answers(path));
}

void PdfAnswersTest::answers_from_an_xfdf_export() {
    QTemporaryDir dir;
    const QString path = dir.filePath("answers.xfdf");
    // Pages in XFDF count from 0, so page="2" is reported as page 3. The states a4 and a5 are
    // written latest first, so that the dates and not the file order have to decide between
    // Completed and Rejected.
    write(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">
<annots>
<text page="0" rect="10,10,28,28" name="1.1" title="Anna" date="D:20260201080000Z" icon="Comment">
  <contents>1.1: Use M12 bolts.</contents>
  <popup page="0" rect="30,10,250,130" open="no"/>
</text>
<text page="2" rect="10,10,28,28" name="3.1" title="Anna" date="D:20260201080000Z">
  <contents>3.1: Typo.</contents>
</text>
<text page="2" rect="10,10,28,28" name="3.2" title="Anna"><contents>3.2: Unused.</contents></text>
<text page="0" name="a1" inreplyto="1.1" title="Bob" date="D:20260301100000Z">
  <contents-richtext><body xmlns="http://www.w3.org/1999/xhtml"><p>We agree.</p><p>Drawing <b>rev B</b> follows.</p></body></contents-richtext>
</text>
<text page="0" name="a2" inreplyto="a1" title="Bob" date="D:20260301110000Z"><contents>One more&#13;line &amp; done.</contents></text>
<text page="0" name="a3" inreplyto="1.1" title="Bob" date="D:20260301120000Z" state="Accepted" statemodel="Review"><contents>Accepted set by Bob</contents></text>
<text page="2" name="a4" inreplyto="3.1" title="Bob" date="D:20260302090000Z" state="Completed" statemodel="Review"/>
<text page="2" name="a5" inreplyto="3.1" title="Bob" date="D:20260302080000Z" state="Rejected" statemodel="Review"/>
<highlight page="2" name="a6" inreplyto="3.2" replyType="group" title="Bob"><contents>grouped</contents></highlight>
<text page="2" name="a7" inreplyto="3.2" title="Bob" state="Marked" statemodel="Marked"/>
</annots>
<f href="spec.pdf"/>
</xfdf>
)");
    const CustomerAnswers answers = read_xfdf_answers(path);
    // Paragraphs of rich text are joined by a line feed, and the bold markup is dropped with its
    // words kept. Entry a2 answers a1, not the note, and still ends up under 1.1, where its &#13;
    // becomes a line feed too. For 3.1 the state of 09:00 wins over that of 08:00, which gives
    // Closed.
    QCOMPARE(
        lines(answers),
        (QStringList{"1.1 | Accepted | We agree.\nDrawing rev B follows.\n\nOne more\nline & done. | page 1, "
                     "note 1.1 | ",
                     "3.1 | Closed |  | page 3, note 3.1 | "}));
    // Note 3.2 has just a grouped highlight and a mark of the reader's own. Neither is an answer
    // and neither is a loss, so they must not show up here.
    QVERIFY(answers.skipped.empty());
}

void PdfAnswersTest::xfdf_threads_that_lead_nowhere_are_skipped() {
    QTemporaryDir dir;
    const QString path = dir.filePath("answers.xfdf");
    // No namespace, as some readers write it; a circle of two replies; a reply to a name not in the
    // file; a reply to an annotation without a name; a reply without a page.
    write(path, R"(<?xml version="1.0"?>
<xfdf><annots>
<text page="0" name="1.1"><contents>1.1: x</contents></text>
<text page="0" name="c1" inreplyto="c2" title="Bob"><contents>one</contents></text>
<text page="0" name="c2" inreplyto="c1" title="Bob"><contents>two</contents></text>
<text page="1" name="d1" inreplyto="gone" title="Carol"><contents>three</contents></text>
<square page="1" rect="1,1,5,5" name="sq"/>
<text page="1" name="d2" inreplyto="sq" title="Carol"><contents>four</contents></text>
<text name="d3" inreplyto="1.1" title="Carol"><contents>five</contents></text>
<text page="0" name="d4" inreplyto="1.1" title="Carol"><contents>   </contents></text>
</annots></xfdf>)");
    const CustomerAnswers answers = read_xfdf_answers(path);
    // Entry d3 names no page, but its target settles where it belongs, so it is taken and shown
    // with the page of note 1.1. Entry d4 holds spaces alone: it adds no text to the reply and is
    // not listed as skipped.
    QCOMPARE(lines(answers), QStringList{"1.1 | - | five | page 1, note 1.1 | "});
    // The two replies of the circle get a line each, so a thread without an end still reports all
    // its members. The replies d1 and d2 differ: the target "gone" is not in the file, while "sq"
    // is there but is no note of the review.
    QCOMPARE(QStringList(answers.skipped.begin(), answers.skipped.end()),
             (QStringList{"page 1: a reply by Bob in a circle of replies to each other",
                          "page 1: a reply by Bob in a circle of replies to each other",
                          "page 2: a reply by Carol to a comment that is not in the file",
                          "page 2: a reply by Carol to a comment that is not one of the review's notes"}));
}

void PdfAnswersTest::refused_xfdf_files_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The file is refused for its document type declaration as such. Entity b stands for ten times
    // a, or 100 characters, and a few more levels of this kind would multiply the size far beyond
    // that of the file.
    QTest::newRow("entities") << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE xfdf [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<xfdf><annots><text page="0" name="1.1"/><text page="0" name="r" inreplyto="1.1"><contents>&b;</contents></text></annots></xfdf>)")
                              << "document type";
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?><html><annots/></html>")
                                  << "not an XFDF";
    // No bytes at all must be reported as not being an XFDF file, not as an XML error at some
    // position.
    QTest::newRow("empty") << QByteArray() << "not an XFDF";
    // The text element is still open when </annots> comes, so the XML is not well formed. The
    // message has to give the line, which helps whoever has to look into the file.
    QTest::newRow("broken") << QByteArray("<xfdf><annots><text page=\"0\" name=\"1.1\"></annots></xfdf>")
                            << "line 1";
    QTest::newRow("undefined entity")
        << QByteArray(
               "<xfdf><annots><text page=\"0\" name=\"1.1\"><contents>&x;</contents></text></annots></xfdf>")
        << "line 1";
}

void PdfAnswersTest::refused_xfdf_files() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("answers.xfdf");
    write(path, bytes);
    try {
        read_xfdf_answers(path);
        QFAIL("no error");
    } catch (const Error& error) {
        QVERIFY2(QString(error.what()).contains(message), error.what());
    }
}

void PdfAnswersTest::an_xfdf_file_beyond_the_limit_is_refused_unread() {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.xfdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<xfdf><annots>");
    // A sparse file: its size is what is refused, before any of it is read.
    QVERIFY(file.resize(max_xfdf_bytes + 1));
    // Closed before the read so that what was written reaches the disk and the file on disk has
    // its full size.
    file.close();
    try {
        read_xfdf_answers(path);
        QFAIL("no error");
    } catch (const Error& error) {
        QVERIFY2(QString(error.what()).contains("too large"), error.what());
    }
    // The limit itself is still allowed, one byte more is not. resize() works on the closed QFile
    // through its name. What remains is two start tags without their end tags, followed by filler,
    // so the content has to fail.
    QVERIFY(file.resize(max_xfdf_bytes));
    QVERIFY_THROWS_EXCEPTION(Error, read_xfdf_answers(path));  // read, and found broken
}

// What a reader sends back, as a PDF or as XFDF, names each answer's point by the key its note
// carries and shows the point's response as the note does: for the team and for the next round
// without the remark and the status that follow it.
void PdfAnswersTest::notes_give_their_point_key_and_response_data() {
    QTest::addColumn<Audience>("audience");
    QTest::addColumn<Round>("round");
    QTest::addColumn<bool>("xfdf");
    // Both forms run with the same three choices of audience and round, six rows in all, because
    // the key and the response must come back alike from a PDF and from XFDF.
    for (const bool xfdf : {false, true}) {
        const char* form = xfdf ? "XFDF" : "PDF";
        QTest::addRow("%s, customer", form) << Audience::Customer << Round::All << xfdf;
        QTest::addRow("%s, team", form) << Audience::Internal << Round::All << xfdf;
        QTest::addRow("%s, team, next round", form) << Audience::Internal << Round::Next << xfdf;
    }
}
void PdfAnswersTest::notes_give_their_point_key_and_response() {
    QFETCH(Audience, audience);
    QFETCH(Round, round);
    QFETCH(bool, xfdf);
    QTemporaryDir dir;
    CommentStore store = CommentStore::with_empty_pages(2);
    // The response has spaces around it and a blank line inside: the outer spaces are to be gone
    // when it is read back, the blank line kept. The status and the customer's earlier reply are
    // set so that a team note has something after the response that must not be read as part of
    // it.
    store.json()["0"]["1.1"] = {{"internal", "Ask for the drawing"},
                                {"response", "  Use M12 bolts.\n\nOr M16.  "},
                                {"norm_x", 0.3},
                                {"norm_y", 0.2},
                                {"status", "Clarify"},
                                {"customer_reply", "Which grade?"},
                                {"key", "3e8a4d10-51b2-4c7e-a0f9-1d2c3b4a5e6f"}};
    // Written before keys: its note carries the key the next write of the file gives it.
    store.json()["1"]["2.1"] = {
        {"internal", ""}, {"response", "Clause 4 contradicts 5."}, {"norm_x", 0.5}, {"norm_y", 0.5}};
    // Keys are given to a copy, so the store used for the notes still has no key for 2.1. The test
    // compares the key read from the note with the one in the copy, which can match only if the
    // same point gets the same key both times and not a random one.
    Json keyed = store.json();
    give_point_keys(keyed);
    const QString source = write_pdf(dir.path(), "spec.pdf", {{}, {}});
    const pdf::PageNotes notes = notes_from_store(store, 2, "Anna", audience, round);
    const QDateTime created(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC);
    CustomerAnswers answers;
    if (xfdf) {
        QByteArray text = xfdf_document(pdf::place_notes(source, notes), "spec.pdf", created);
        // The name is the point's id, a "#" and the key. The replies below have to repeat it in
        // full, as inreplyto refers to a note by its whole name.
        QVERIFY(text.contains("name=\"1.1#3e8a4d10-51b2-4c7e-a0f9-1d2c3b4a5e6f\""));
        const QByteArray replies =
            "<text page=\"0\" name=\"r1\" inreplyto=\"1.1#3e8a4d10-51b2-4c7e-a0f9-1d2c3b4a5e6f\" "
            "title=\"Bob\"><contents>Grade 8.8</contents></text>\n<text page=\"1\" name=\"r2\" "
            "inreplyto=\"2.1#" +
            point_key(keyed["1"]["2.1"]).toUtf8() + "\" title=\"Bob\"><contents>Agreed</contents></text>\n";
        // The replies go in before the closing tag, so they are children of annots like the notes
        // they answer.
        text.insert(text.indexOf("</annots>"), replies);
        const QString path = dir.filePath("answers.xfdf");
        write(path, text);
        answers = read_xfdf_answers(path);
    } else {
        const QString path = dir.filePath("spec_comments.pdf");
        write(path, pdf::annotate_pdf(source, notes, created));
        // Here the notes are addressed by their ids alone, while the XFDF replies spell out id and
        // key. The replies have no date, which must not keep them from being taken.
        add_answers(path, {reply(0, "1.1", -1, "r1", "Bob", "Grade 8.8", ""),
                           reply(1, "2.1", -1, "r2", "Bob", "Agreed", "")});
        answers = read_pdf_answers(path);
    }
    QCOMPARE(answers.answers.size(), size_t(2));
    const CustomerAnswer& first = answers.answers[0];
    QCOMPARE(first.point, QString("1.1"));
    QCOMPARE(first.key, QString("3e8a4d10-51b2-4c7e-a0f9-1d2c3b4a5e6f"));
    QCOMPARE(first.response, std::optional<QString>("Use M12 bolts.\n\nOr M16."));
    QCOMPARE(first.reply, QString("Grade 8.8"));
    const CustomerAnswer& second = answers.answers[1];
    QCOMPARE(second.point, QString("2.1"));
    // The expected key comes from the keyed copy, as the store has none for this point. The check
    // that follows makes sure that the match is not one of two empty strings.
    QCOMPARE(second.key, point_key(keyed["1"]["2.1"]));
    QVERIFY(!second.key.isEmpty());
    QCOMPARE(second.response, std::optional<QString>("Clause 4 contradicts 5."));
    // The place shows the bare id; the key that is part of the note's name is not shown to people.
    QCOMPARE(second.where, QString("page 2, note 2.1"));
}

// A note's name and its parts; a name without a key, as notes were named before keys and as other
// people's notes are, is an id alone.
void PdfAnswersTest::note_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("id and key") << "4.3#k-1"
                                << "4.3"
                                << "k-1";
    QTest::newRow("id alone") << "4.3"
                              << "4.3"
                              << "";
    QTest::newRow("a reader's own name") << "a1b2c3"
                                         << "a1b2c3"
                                         << "";
    // An id may contain "#", a key may not: "x#y#k-2" splits into "x#y" and "k-2". Splitting at
    // the first "#" would give the id "x" and a wrong key.
    QTest::newRow("the last # divides") << "x#y#k-2"
                                        << "x#y"
                                        << "k-2";
}
void PdfAnswersTest::note_names() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, key);
    const pdf::NoteName parts = pdf::split_note_name(name);
    QCOMPARE(parts.id, id);
    QCOMPARE(parts.key, key);
    // Putting the parts together must give the name again. With an empty key this also means no
    // "#" at the end: id "4.3" alone gives "4.3", not "4.3#".
    if (!id.contains('#')) QCOMPARE(pdf::note_name(id, key), name);
}

void PdfAnswersTest::pdf_dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // Parts left out stand for the start of the day, the value that a shortened date such as
    // "D:2026" must get as well.
    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("Z") << "D:20260102030405Z" << utc(2026, 1, 2, 3, 4, 5);
    QTest::newRow("Z with zero offset") << "D:20260102030405Z00'00'" << utc(2026, 1, 2, 3, 4, 5);
    // The offset is taken off to reach UTC: 03:04:05 at +01:30 is 01:34:05. In the next row -05:00
    // is added, giving 08:04:05, and the missing last quote does no harm.
    QTest::newRow("plus") << "D:20260102030405+01'30'" << utc(2026, 1, 2, 1, 34, 5);
    QTest::newRow("minus without last quote") << "D:20260102030405-05'00" << utc(2026, 1, 2, 8, 4, 5);
    QTest::newRow("hours only offset") << "D:20260102030405+02" << utc(2026, 1, 2, 1, 4, 5);
    // A time without an offset is read as UTC and not as local time, so the result is the same on
    // machines in different time zones.
    QTest::newRow("no offset") << "D:20260102030405" << utc(2026, 1, 2, 3, 4, 5);
    QTest::newRow("no prefix") << "20260102030405Z" << utc(2026, 1, 2, 3, 4, 5);
    QTest::newRow("year only") << "D:2026" << utc(2026, 1, 1);
    QTest::newRow("to the minute") << "D:202601020304" << utc(2026, 1, 2, 3, 4);
    // 00:30 less one hour is 23:30 of the day before, which here also changes the month and the
    // year.
    QTest::newRow("across midnight") << "D:20260101003000+01'00'" << utc(2025, 12, 31, 23, 30);
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("words") << "yesterday" << QDateTime();
    QTest::newRow("month 13") << "D:20261302030405Z" << QDateTime();
    // Nine digits leave a single 0 for the day. A part must have both digits, so the whole date is
    // refused and not cut back to the month.
    QTest::newRow("odd digit") << "D:202601020" << QDateTime();
    QTest::newRow("trailing noise") << "D:20260102030405Zabc" << QDateTime();
    QTest::newRow("offset 25 hours") << "D:20260102030405+25'00'" << QDateTime();
}

void PdfAnswersTest::pdf_dates() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime read = pdf_date_time(text);
    // Validity is compared first, since an unreadable date has to come back as an invalid
    // QDateTime. Valid dates are then compared as points in time.
    QCOMPARE(read.isValid(), expected.isValid());
    if (expected.isValid()) QCOMPARE(read, expected);
}

// A ring of 100,000 replies and a chain of as many: each chain is followed once, so both read in
// time in proportion to the file. The ring's replies lead to no note; the chain is taken down to
// the depth a thread can have, the rest skipped, and its joined replies are cut at the longest a
// reply may be, the mark giving the whole length.
void PdfAnswersTest::long_and_circular_threads_read_in_linear_time_data() {
    QTest::addColumn<QString>("shape");
    QTest::newRow("ring") << "ring";
    QTest::newRow("chain") << "chain";
}

void PdfAnswersTest::long_and_circular_threads_read_in_linear_time() {
    QFETCH(QString, shape);
    const int count = 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("threads.xfdf");
    write(path, reply_threads(shape, count));
    const CustomerAnswers answers = read_xfdf_answers(path);
    // The file has a single note, so there is one answer for both shapes, built on the reply "ok".
    QCOMPARE(answers.answers.size(), size_t(1));
    const CustomerAnswer& answer = answers.answers.front();
    QCOMPARE(answer.point, QString("1.1"));
    if (shape == "ring") {
        QCOMPARE(answer.reply, QString("ok"));
        // All the ring's replies are reported one by one, 100,000 lines with the same text, and
        // none is dropped or listed twice.
        QCOMPARE(answers.skipped.size(), size_t(count));
        for (const QString& skipped : answers.skipped)
            QCOMPARE(skipped, QString("page 1: a reply by Bob in a circle of replies to each other"));
        return;
    }
    // "ok" is one reply deep, r1 two: r1 .. r<max_reply_depth - 1> are taken.
    const int taken = int(max_reply_depth) - 1;
    // With the depth of 10,000 that the message below names, taken is 9,999: r9999 lies 10,000
    // deep and is the last one read. That leaves 100,000 - 9,999 = 90,001 replies to be skipped,
    // starting with r10000.
    QCOMPARE(answers.skipped.size(), size_t(count - taken));
    QCOMPARE(answers.skipped.front(),
             QString("page 1: a reply by Bob more than 10,000 replies below the note it answers"));
    // Works out the length before the cut: 2 for "ok", then for each reply two line feeds and its
    // name. For r1 to r9999 that is 9 * 4 + 90 * 5 + 900 * 6 + 9,000 * 7 = 68,886, so the mark
    // reads " [cut: 68,888 characters]". The English locale sets the comma between the thousands.
    qsizetype whole = 2;  // "ok"
    for (int i = 1; i <= taken; ++i) whole += 2 + QString("r%1").arg(i).size();
    QVERIFY(answer.reply.startsWith("ok\n\nr1\n\nr2\n\n"));
    QVERIFY2(answer.reply.endsWith(
                 QString(" [cut: %1 characters]").arg(QLocale(QLocale::English).toString(qint64(whole)))),
             qPrintable(answer.reply.right(40)));
    // The mark starts right at the limit, so the limit counts the text that is kept and the mark
    // comes on top of it. The field's name in cut tells a caller that the reply is not whole.
    QCOMPARE(answer.reply.indexOf(" [cut: "), answer_text_limit::reply);
    QCOMPARE(answer.cut, QStringList{"reply"});
}

// Cancel ends a read on another thread at its next step, long before the file is read; a read
// cancelled before it starts reads nothing.
void PdfAnswersTest::a_cancel_ends_an_xfdf_read() {
    QTemporaryDir dir;
    const QString path = dir.filePath("ring.xfdf");
    write(path, reply_threads("ring", 100000));
    // Used by both threads: the reader reports its steps to it through the budget, and this thread
    // watches them and cancels. Like the other locals it is captured by reference, so the thread
    // must be joined before the function ends.
    ExportProgress progress;
    std::atomic<int> outcome{0};  // 1 read whole, 2 cancelled
    std::thread reader([&] {
        ReadBudget budget("ring.xfdf", &progress);
        try {
            read_xfdf_answers(path, budget);
            outcome = 1;
        } catch (const ReadCancelled&) {
            outcome = 2;
        }
    });
    while (progress.done() == 0 && outcome == 0) std::this_thread::yield();
    // The loop above waits until the reader has reported a first step, so the cancel meets a read
    // that is under way and not one yet to start. Its check of outcome lets it end as well if the
    // reader finishes without having reported anything.
    progress.cancel();
    reader.join();
    // The value 1 would mean that the read ran to its end in spite of the cancel. After join() no
    // more changes can come, so the result is final.
    QCOMPARE(outcome.load(), 2);

    // The same progress object is used again and stays cancelled, so this budget is spent from the
    // start and the read must throw at once, here on the test's own thread.
    ReadBudget cancelled("ring.xfdf", &progress);
    QVERIFY_THROWS_EXCEPTION(ReadCancelled, read_xfdf_answers(path, cancelled));
}

// The generated .moc file is included after this because the class with Q_OBJECT is defined in
// this source file and not in a header; its code needs the full class definition before it.
QTEST_MAIN(PdfAnswersTest)
#include "pdf_answers_test.moc"
