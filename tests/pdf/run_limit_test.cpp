#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "hostile_pdfs.h"
#include "pdf/document.h"
#include "pdf/opening_ahead.h"
#include "pdf/run_limit.h"
#include "pdf_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;
using Outcome = pdf::RunLimit::Outcome;

Q_DECLARE_METATYPE(HostilePdf)
Q_DECLARE_METATYPE(Outcome)

namespace {

// Small enough to write and open quickly, also under the sanitizers (where every allocation is slow),
// still far beyond the budgets below.
const HostileSizes small_sizes{300'000'000, 100'000, 60'000, 300'000};

}  // namespace

class RunLimitTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Drawing, and reading the text of, a page built to hold a viewer ends within its limit with
    // the reason, and nothing of the cut-short work is kept: the same page fails the same way again.
    void hostile_pages_end_within_their_limit_data() {
        QTest::addColumn<HostilePdf>("kind");
        QTest::addColumn<int>("budget_ms");
        QTest::addColumn<int>("memory_mb");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("form fan") << HostilePdf::FormFan << 300 << 160 << Outcome::OutOfTime;
        QTest::newRow("huge content stream") << HostilePdf::HugeContent << 300 << 160 << Outcome::OutOfTime;
        QTest::newRow("many annotations, time")
            << HostilePdf::ManyAnnotations << 300 << 1024 << Outcome::OutOfTime;
    }
    void hostile_pages_end_within_their_limit() {
        QFETCH(HostilePdf, kind);
        QFETCH(int, budget_ms);
        QFETCH(int, memory_mb);
        QFETCH(Outcome, outcome);
        const QString path =
            write_hostile_pdf(dir.path(), QTest::currentDataTag() + QString(".pdf"), kind, small_sizes);
        const auto doc = pdf::Document::open(path);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const pdf::RunLimit limit(std::chrono::milliseconds(budget_ms), std::size_t(memory_mb) << 20);
            {
                const pdf::RunScope scope(limit);
                QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->render(0, 1.0, 0));
            }
            QCOMPARE(limit.outcome(), outcome);
        }
        const pdf::RunLimit text_limit(std::chrono::milliseconds(budget_ms), std::size_t(memory_mb) << 20);
        const pdf::RunScope scope(text_limit);
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->find_text(0, "x"));
        QCOMPARE(text_limit.outcome(), outcome);
    }

    // A tiling pattern whose step is far below a pixel is drawn with its step widened to whole
    // multiples of itself: the page fills with the tile's colour at once instead of never.
    void tiny_pattern_steps_draw_at_once() {
        const auto doc =
            pdf::Document::open(write_hostile_pdf(dir.path(), "tiny.pdf", HostilePdf::TinyStepPattern));
        const pdf::RunLimit limit(std::chrono::milliseconds(5000));
        const pdf::RunScope scope(limit);
        const QImage image = doc->render(0, 1.0, 0);
        QCOMPARE(limit.outcome(), Outcome::Running);
        QCOMPARE(image.size(), QSize(612, 792));
        QVERIFY(qGray(image.pixel(306, 396)) < 255);
    }

    // Another thread stops a drawing that has no time budget; it ends as stopped, not as the page's
    // fault.
    void stop_ends_work_without_a_budget() {
        const auto doc = pdf::Document::open(write_hostile_pdf(dir.path(), "fan.pdf", HostilePdf::FormFan));
        const pdf::RunLimit limit;
        std::thread stopper([limit] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            limit.stop();
        });
        {
            const pdf::RunScope scope(limit);
            QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->render(0, 1.0, 0));
        }
        stopper.join();
        QCOMPARE(limit.outcome(), Outcome::Stopped);
    }

    // An ordinary page drawn within a limit is the page drawn without one, and the run is untouched.
    void ordinary_pages_draw_the_same_within_a_limit() {
        const auto doc = pdf::Document::open(write_pdf(dir.path(), "plain.pdf", 3));
        const QImage free_image = doc->render(1, 1.5, 90);
        const pdf::RunLimit limit(std::chrono::milliseconds(5000));
        const pdf::RunScope scope(limit);
        QCOMPARE(doc->render(1, 1.5, 90), free_image);
        QCOMPARE(doc->find_text(1, "Page 2").size(), std::size_t(1));
        QCOMPARE(limit.outcome(), Outcome::Running);
    }

    // A run entered inside another ends within its own budget and within the enclosing one's: the
    // enclosing run's stop or time ends the inner work too, while the inner budget running out
    // leaves the enclosing run going. Once the inner run ends the enclosing one is in force again.
    void nested_runs_end_within_both_limits_data() {
        QTest::addColumn<int>("outer_budget_ms");
        QTest::addColumn<int>("inner_budget_ms");
        QTest::addColumn<int>("stop_outer_after_ms");  // -1: never
        QTest::addColumn<Outcome>("outer_outcome");
        QTest::addColumn<Outcome>("inner_outcome");
        QTest::newRow("inner budget") << 0 << 300 << -1 << Outcome::Running << Outcome::OutOfTime;
        QTest::newRow("outer stopped") << 0 << 0 << 200 << Outcome::Stopped << Outcome::Stopped;
        QTest::newRow("outer stopped first") << 0 << 0 << 0 << Outcome::Stopped << Outcome::Stopped;
        QTest::newRow("outer budget") << 300 << 0 << -1 << Outcome::OutOfTime << Outcome::Running;
    }
    void nested_runs_end_within_both_limits() {
        QFETCH(int, outer_budget_ms);
        QFETCH(int, inner_budget_ms);
        QFETCH(int, stop_outer_after_ms);
        QFETCH(Outcome, outer_outcome);
        QFETCH(Outcome, inner_outcome);
        const auto fan =
            pdf::Document::open(write_hostile_pdf(dir.path(), "nested-fan.pdf", HostilePdf::FormFan));
        const auto plain = pdf::Document::open(write_pdf(dir.path(), "nested-plain.pdf", 2));
        const pdf::RunLimit outer{std::chrono::milliseconds(outer_budget_ms)};
        const pdf::RunScope outer_scope(outer);
        if (stop_outer_after_ms == 0) outer.stop();
        std::thread stopper([outer, stop_outer_after_ms] {
            if (stop_outer_after_ms <= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(stop_outer_after_ms));
            outer.stop();
        });
        QElapsedTimer clock;
        clock.start();
        const pdf::RunLimit inner{std::chrono::milliseconds(inner_budget_ms)};
        {
            const pdf::RunScope inner_scope(inner);
            QVERIFY_THROWS_EXCEPTION(pdf::PdfError, fan->text_lines(0));
        }
        stopper.join();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(inner.outcome(), inner_outcome);
        QCOMPARE(outer.outcome(), outer_outcome);
        // The enclosing run, in force again, reads an ordinary page only while it runs.
        if (outer_outcome == Outcome::Running) {
            QCOMPARE(plain->text_lines(1).size(), std::size_t(1));
            outer.stop();
        }
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, plain->render(0, 1.0, 0));
    }

    // The window is never kept waiting by a first page drawn ahead: the document is handed over
    // without its image once the wait is up.
    void opening_ahead_hands_over_without_a_page_that_takes_too_long() {
        const QString path = write_hostile_pdf(dir.path(), "ahead-fan.pdf", HostilePdf::FormFan);
        pdf::OpeningAhead ahead(path, 0, 1.0, 0);
        const pdf::OpeningAhead::Opened opened = ahead.take(path);
        QVERIFY(opened.document);
        QCOMPARE(opened.document->page_count(), 1);
        QVERIFY(opened.image.isNull());
    }
};

QTEST_GUILESS_MAIN(RunLimitTest)
#include "run_limit_test.moc"
