// The review session's history on its own, without a window: what it holds per change on a long
// document, and that taking every change back and doing it again gives the very same store.
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <new>

#include "review/point_key.h"
#include "review/review_session.h"

namespace {

// The bytes held through operator new, counted by the replacements below: what the history keeps
// is what the heap holds more after the changes than before them.
std::atomic<long long> live_bytes{0};

// Each block carries its size in front of it, one default alignment wide so that the block after it
// keeps the alignment that operator new promises.
constexpr std::size_t size_field = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* counted_new(std::size_t size) {
    void* block = std::malloc(size + size_field);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    live_bytes += static_cast<long long>(size);
    return static_cast<char*>(block) + size_field;
}

void counted_delete(void* pointer) noexcept {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - size_field;
    live_bytes -= static_cast<long long>(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* pointer) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_delete(pointer); }

using namespace tallimar;

namespace {

// One change as the window's commands make it; AddNext places a point under the page's next free id.
struct Step {
    enum Kind { Add, AddNext, Edit, Move, Remove } kind;
    int page_index;
    QString id;
};

}  // namespace

Q_DECLARE_METATYPE(Step)

namespace {

QString long_text(const QString& id, int round) {
    return QStringLiteral("Druckstufe mit Lieferant prüfen, Punkt %1 (Runde %2); siehe Abschnitt 4.2")
        .arg(id)
        .arg(round);
}

// Makes the step and returns the store's text after it.
std::string apply(ReviewSession& session, const Step& step, int round) {
    const double x = 0.125 * (round % 8);
    const double y = 1.0 - x;
    switch (step.kind) {
        case Step::Add:
            session.add_point(step.page_index, step.id, QStringLiteral("new %1").arg(step.id), "reply", x, y);
            break;
        case Step::AddNext: {
            const QString id = session.store().next_point_id(step.page_index);
            session.add_point(step.page_index, id, QStringLiteral("next %1").arg(id), QString(), x, y);
            break;
        }
        case Step::Edit:
            session.edit_point(step.page_index, step.id, QStringLiteral("edited %1").arg(round), "réponse", x,
                               y);
            break;
        case Step::Move:
            session.move_point(step.page_index, step.id, x, y);
            break;
        case Step::Remove:
            session.remove_point(step.page_index, step.id);
            break;
    }
    return session.store().json().dump();
}

// A store of the manual's size: a page object for each page and points spread over them, with the
// texts a real review has.
CommentStore long_store(int pages, int points) {
    CommentStore store = CommentStore::with_empty_pages(pages);
    for (int n = 0; n < points; ++n) {
        const int page_index = n * pages / points;
        const QString id = store.next_point_id(page_index);
        store.page_object(page_index)[id.toStdString()] =
            CommentStore::new_record(long_text(id, 0), long_text(id, 1), 0.25, 0.75);
    }
    return store;
}

}  // namespace

class ReviewSessionTest : public QObject {
    Q_OBJECT

private slots:
    // Each change is kept by what it changed: its history grows by about a point record per change,
    // whatever the size of the store, where a copy of the whole store is half a megabyte.
    void a_change_keeps_what_it_changed_only() {
        constexpr int pages = 1000;
        constexpr int changes = 60;
        ReviewSession session;
        session.replace_store(long_store(pages, 300));
        const long long before = live_bytes.load();
        for (int round = 0; round < changes; ++round) {
            const int page_index = (round * 37 % 300) * pages / 300;
            const QString first = CommentStore::point_id(page_index, 1);
            switch (round % 4) {
                case 0:
                    session.edit_point(page_index, first, long_text(first, round), long_text(first, -round),
                                       0.5, 0.5);
                    break;
                case 1:
                    session.move_point(page_index, first, 0.125, 0.875);
                    break;
                case 2:
                    session.add_point(page_index, QStringLiteral("extra %1").arg(round),
                                      long_text(first, round), long_text(first, round), 0.5, 0.5);
                    break;
                case 3:
                    session.remove_point(page_index, QStringLiteral("extra %1").arg(round - 1));
                    break;
            }
        }
        QCOMPARE(session.history_size(), changes);
        const long long held = live_bytes.load() - before;
        QVERIFY2(
            held < changes * 4096LL,
            qPrintable(QStringLiteral("the history of %1 changes holds %2 bytes").arg(changes).arg(held)));
    }

    void every_change_is_taken_back_and_done_again_exactly_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QList<Step>>("steps");

        // Extra keys, whole numbers, odd values and a record whose keys stand in another order.
        const QString review = R"({"0": {"1.1": {"internal": "a", "response": "b", "norm_x": 1, "norm_y": 0,
                                              "status": "open", "history": [1, true, null, {"by": "K"}]},
                                      "1.2": {"internal": "c", "response": "", "norm_x": 0.5, "norm_y": 0.5}},
                                  "1": {},
                                  "2": {"3.1": {"norm_y": 0.25, "response": "r", "carried_from": {"file": "x.json"},
                                                "internal": "i", "norm_x": 0.5}},
                                  "extra": [1, 2]})";
        QTest::newRow("place, edit, move, delete")
            << review
            << QList<Step>{{Step::Add, 1, "2.1"},    {Step::Edit, 0, "1.1"},   {Step::Move, 2, "3.1"},
                           {Step::Move, 0, "1.1"},   {Step::Remove, 0, "1.1"}, {Step::Edit, 1, "2.1"},
                           {Step::Remove, 2, "3.1"}, {Step::Add, 2, "3.1"}};
        // The ids are not renumbered after a deletion: a new point takes the next free number.
        QTest::newRow("delete, then place the next free id")
            << QStringLiteral(
                   R"({"0": {"1.1": {"internal": "a"}, "1.2": {"internal": "b"}, "1.3": {"internal": "c"}}})")
            << QList<Step>{{Step::Remove, 0, "1.2"}, {Step::AddNext, 0, {}},   {Step::Remove, 0, "1.1"},
                           {Step::AddNext, 0, {}},   {Step::Remove, 0, "1.4"}, {Step::AddNext, 0, {}},
                           {Step::Edit, 0, "1.3"}};
        // Points of pages that the comment file did not list: the page is appended for them.
        QTest::newRow("pages the file did not list")
            << QStringLiteral(R"({"0": {"1.1": {"internal": "a"}}})")
            << QList<Step>{{Step::Add, 3, "4.1"},    {Step::Add, 1, "2.1"},  {Step::Edit, 5, "6.1"},
                           {Step::Remove, 4, "5.1"}, {Step::AddNext, 3, {}}, {Step::Remove, 3, "4.1"}};
        QTest::newRow("a record edited that was missing, a deletion of a missing point")
            << QStringLiteral(R"({"0": {"1.1": {"internal": "a"}, "1.2": {"internal": "b"}}, "1": {}})")
            << QList<Step>{{Step::Edit, 0, "1.7"},
                           {Step::Remove, 1, "2.1"},
                           {Step::Remove, 0, "1.9"},
                           {Step::Remove, 0, "1.1"},
                           {Step::Edit, 0, "1.1"}};
        QTest::newRow("a page entry that is no object")
            << QStringLiteral(R"({"0": null, "1": "text", "2": {}})")
            << QList<Step>{{Step::Add, 0, "1.1"}, {Step::Remove, 1, "2.1"}, {Step::Add, 1, "2.1"}};
    }

    // After every change the store is saved, as the automatic save does: each undo and redo still
    // leaves points that the file does not hold.
    void every_change_is_taken_back_and_done_again_exactly() {
        QFETCH(QString, start);
        QFETCH(QList<Step>, steps);
        ReviewSession session;
        CommentStore store(Json::parse(start.toStdString()));
        store.mark_saved();
        session.replace_store(std::move(store));
        QSignalSpy replaced(&session, &ReviewSession::store_replaced);

        std::vector<std::string> states{session.store().json().dump()};
        for (const Step& step : steps) {
            states.push_back(apply(session, step, int(states.size())));
            QVERIFY(session.store().has_unsaved_changes());
            session.mark_saved();
        }
        QCOMPARE(session.history_size(), int(steps.size()));

        for (std::size_t i = states.size() - 1; i > 0; --i) {
            QVERIFY(session.can_undo());
            session.undo();
            QCOMPARE(session.store().json().dump(), states[i - 1]);
            QVERIFY(session.store().has_unsaved_changes());
            session.mark_saved();
        }
        QVERIFY(!session.can_undo());
        for (std::size_t i = 1; i < states.size(); ++i) {
            session.redo();
            QCOMPARE(session.store().json().dump(), states[i]);
            QVERIFY(session.store().has_unsaved_changes());
            session.mark_saved();
        }
        QVERIFY(!session.can_redo());
        // Whoever shows the points draws them all anew after each step.
        QCOMPARE(replaced.count(), 2 * steps.size());
    }

    // A page object made outside the history (a click on a page the file did not list, its dialog
    // then cancelled) is no change to take back: it stays where it is, and a page that a change
    // appended before it comes back in front of it.
    // A point keeps the key it was made with through every change; a point read without one gets
    // one when the store is taken, and keeps that.
    void a_point_keeps_its_key_through_every_change() {
        ReviewSession session;
        session.replace_store(CommentStore(Json::parse(R"({"0": {"1.1": {"internal": "old"}}, "1": {}})")));
        const std::string old_key = point_key_text(session.store().page(0)->at("1.1"));
        QVERIFY(!old_key.empty());
        session.add_point(0, "1.2", "a", "b", 0.5, 0.5);
        const std::string key = point_key_text(session.store().page(0)->at("1.2"));
        QVERIFY(!key.empty() && key != old_key);
        session.edit_point(0, "1.2", "a2", "b2", 0.25, 0.25);
        session.move_point(0, "1.2", 0.75, 0.75);
        session.set_status({0, "1.2", PointStatus::Accepted, QString("ok"), QDate(2027, 1, 4)});
        session.edit_point(0, "1.1", "old, edited", "", 0.1, 0.1);
        QCOMPARE(point_key_text(session.store().page(0)->at("1.2")), key);
        QCOMPARE(point_key_text(session.store().page(0)->at("1.1")), old_key);
        const QString moved = session.place_point(0, "1.2", 1, 0.5, 0.5);
        QCOMPARE(moved, QString("2.1"));
        QCOMPARE(point_key_text(session.store().page(1)->at("2.1")), key);
        // Taken back, it is the same point again where it stood.
        session.undo();
        QCOMPARE(point_key_text(session.store().page(0)->at("1.2")), key);
        QVERIFY(session.store().page(1)->empty());
    }

    void a_page_made_outside_the_history_stays() {
        ReviewSession session;
        session.replace_store(CommentStore(Json::parse(R"({"0": {}})")));
        session.add_point(2, "3.1", "a", "b", 0.5, 0.5);
        session.ensure_page(1);
        Json keyless = session.store().json();
        keyless["2"]["3.1"].erase("key");
        const std::string changed = keyless.dump();
        QCOMPARE(
            changed,
            std::string(
                R"({"0":{},"2":{"3.1":{"internal":"a","response":"b","norm_x":0.5,"norm_y":0.5}},"1":{}})"));

        session.undo();
        QCOMPARE(session.store().json().dump(), std::string(R"({"0":{},"1":{}})"));
        session.redo();
        keyless = session.store().json();
        keyless["2"]["3.1"].erase("key");
        QCOMPARE(keyless.dump(), changed);
    }
};

QTEST_MAIN(ReviewSessionTest)
#include "review_session_test.moc"
