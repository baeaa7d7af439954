#include <QTest>
#include <QThread>
#include <vector>

#include "pdf/work_thread.h"

using namespace tallimar;

namespace {

// Work that sends `answers` answers, then waits until it is let go (when stop_locked reaches it) or
// until the test lets a call that ignores the stop end (the gate), and then tries one answer more.
struct GatedWork : pdf::WorkShared {
    int answers = 0;
    bool stoppable = true;
    bool stopped = false;
    bool gate_open = false;
    void work() noexcept override {
        for (int i = 0; i < answers; ++i)
            answer([this, i] { delivered.push_back({i, QThread::currentThread()}); });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return gate_open || (stoppable && stopped); });
        answer_locked([this] { delivered.push_back({-1, QThread::currentThread()}); });
    }
    void stop_locked() override { stopped = true; }

    void open_gate() {
        const std::lock_guard<std::mutex> lock(mutex);
        gate_open = true;
        changed.notify_all();
    }

    // Only touched on the asking thread, where the answers run.
    std::vector<std::pair<int, QThread*>> delivered;
};

}  // namespace

class WorkThreadTest : public QObject {
    Q_OBJECT

private slots:
    // Answers run on the asking thread, in the order they were sent, and only while the asker wants
    // them: none comes after the work is let go.
    void answers_come_in_order_on_the_asking_thread() {
        QObject receiver;
        auto work = std::make_shared<GatedWork>();
        work->answers = 5;
        pdf::WorkThread thread(work, &receiver, std::chrono::milliseconds(2000));
        QTRY_COMPARE(work->delivered.size(), std::size_t(5));
        for (std::size_t i = 0; i < work->delivered.size(); ++i) {
            QCOMPARE(work->delivered[i].first, int(i));
            QCOMPARE(work->delivered[i].second, QThread::currentThread());
        }
        QVERIFY(!work->ended());
        QVERIFY(thread.release());
        QVERIFY(work->ended());
        QVERIFY(!work->wanted());
        // The answer sent after the stop is not delivered.
        QCoreApplication::processEvents();
        QCOMPARE(work->delivered.size(), std::size_t(5));
    }

    // Work that does not stop is waited for a moment only, counted among the threads left running
    // while it runs on, and no longer once it has ended.
    void work_that_ignores_its_stop_is_left_to_end_alone() {
        QObject receiver;
        auto work = std::make_shared<GatedWork>();
        work->stoppable = false;
        const int before = pdf::WorkThread::threads_left_running();
        {
            pdf::WorkThread thread(work, &receiver, std::chrono::milliseconds(50));
            QVERIFY(!thread.release());
            QVERIFY(work->stopped);
            QCOMPARE(pdf::WorkThread::threads_left_running(), before + 1);
            // Letting go twice changes nothing.
            QVERIFY(!thread.release());
            QCOMPARE(pdf::WorkThread::threads_left_running(), before + 1);
        }
        QVERIFY(!work->ended());
        work->open_gate();
        QVERIFY(work->wait_for_end(std::chrono::milliseconds(5000)));
        QCOMPARE(pdf::WorkThread::threads_left_running(), before);
        QCoreApplication::processEvents();
        QVERIFY(work->delivered.empty());
    }

    // Without a receiver the work still runs, and the handle going lets it go.
    void work_without_receiver_ends_when_its_handle_goes() {
        auto work = std::make_shared<GatedWork>();
        work->answers = 2;
        const int before = pdf::WorkThread::threads_left_running();
        { pdf::WorkThread thread(work, nullptr, std::chrono::milliseconds(2000)); }
        QVERIFY(work->ended());
        QVERIFY(work->stopped);
        QCOMPARE(pdf::WorkThread::threads_left_running(), before);
        QCoreApplication::processEvents();
        QVERIFY(work->delivered.empty());
    }
};

QTEST_GUILESS_MAIN(WorkThreadTest)
#include "work_thread_test.moc"
