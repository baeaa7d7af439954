#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "../project/dialog_driving.h"
#include "base/error.h"
#include "pdf/page_marker.h"
#include "pdf_fixtures.h"
#include "reports/export_worker.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Waits on its own thread, without MuPDF, until released: work that no stop reaches.
struct Gate {
    std::atomic<bool> open{false};
    void wait() const {
        while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

}  // namespace

class ExportWorkerTest : public QObject {
    Q_OBJECT

    QWidget window;
    QTemporaryDir dir;

private slots:
    // Quick work hands back its value and never shows a dialog; its error comes back as it was
    // thrown.
    void quick_work_returns_its_result_or_error() {
        auto dialog = when_modal_of<QProgressDialog>([](QProgressDialog*) {}, 1000);
        QCOMPARE(run_export(&window, {"Quick", "Working"}, [](ExportProgress&) { return 42; }), 42);
        QVERIFY_THROWS_EXCEPTION(Error, run_export(&window, {"Quick", "Working"},
                                                   [](ExportProgress&) -> int { throw Error("broken"); }));
        dialog->cancelled = true;
        QVERIFY(!dialog->answered);
    }

    // Slow work shows its dialog with what it has done of its total; Cancel returns at once even
    // when the work does not stop, which is then left to end alone.
    void cancel_returns_while_the_work_runs_on() {
        auto gate = std::make_shared<Gate>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        int maximum = -1, value = -1;
        QString title, label;
        auto cancelling = when_modal_of<QProgressDialog>([&](QProgressDialog* dialog) {
            // The counts reach the dialog on its next look at them.
            QElapsedTimer waited;
            waited.start();
            while (dialog->maximum() != 4 && waited.elapsed() < 2000) QTest::qWait(10);
            maximum = dialog->maximum();
            value = dialog->value();
            title = dialog->windowTitle();
            QTest::mouseClick(find_button(dialog, "Cancel"), Qt::LeftButton);
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(ExportCancelled,
                                 run_export(&window, {"Slow", "Waiting"}, [gate, ended](ExportProgress& p) {
                                     p.set_total(4);
                                     p.advance(2);
                                     gate->wait();
                                     *ended = true;
                                     return 0;
                                 }));
        const qint64 took = clock.elapsed();
        QVERIFY(cancelling->answered);
        QCOMPARE(title, QString("Slow"));
        QCOMPARE(maximum, 4);
        QCOMPARE(value, 2);
        // The dialog came after its delay; the cancel waited a moment only.
        QVERIFY2(took < export_dialog_delay_ms + export_cancel_wait_ms + 2000,
                 qPrintable(QString::number(took)));
        QVERIFY(!*ended);
        gate->open = true;
        QTRY_VERIFY(*ended);
    }

    // MuPDF work over the export's memory budget ends with an error that says so.
    void work_over_its_memory_budget_fails_saying_so() {
        const QString path = write_pdf(dir.path(), "plain.pdf", 3);
        const pdf::PageMarks marks{{0, {{"1.1", 0.5, 0.5}}}};
        try {
            run_export(&window, {"Marked PDF", "Drawing", std::size_t(64) << 10},
                       [path, marks](ExportProgress&) { return pdf::mark_pdf(path, marks); });
            QFAIL("the export went through");
        } catch (const Error& error) {
            QVERIFY2(QString(error.what()).contains("needed more than 0.06 MB of memory"), error.what());
        }
        // Within a budget for copies of the document it goes through.
        const QByteArray copy =
            run_export(&window, {"Marked PDF", "Drawing", document_copy_memory_budget(path)},
                       [path, marks](ExportProgress&) { return pdf::mark_pdf(path, marks); });
        QVERIFY(copy.startsWith("%PDF-"));
    }
};

QTEST_MAIN(ExportWorkerTest)
#include "export_worker_test.moc"
