/*
 * Checks how plan_rendering chooses, from canvas positions, image sizes and a byte budget, which
 * images to render or drop and which canvases to show or hide. The tests build a synthetic column,
 * adjust a few slots and compare the returned lists exactly, so order counts as well as content.
 * No document or window is involved.
 */
#include <QTest>

#include "view/render_plan.h"

using namespace tallimar;

// QTest keeps column values as meta types, so addColumn and QFETCH need these declarations, which
// must stand at global scope.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<CanvasSlot>)

namespace {

// Thirty canvases of 100 pixels, 10 apart; the view shows 300 pixels.
std::vector<CanvasSlot> column(std::initializer_list<int> rendered, qint64 bytes = 1) {
    std::vector<CanvasSlot> canvases;
    for (int i = 0; i < 30; ++i) canvases.push_back({i * 110, i * 110 + 100, bytes, false, true});
    for (int i : rendered) canvases[size_t(i)].rendered = true;
    return canvases;
}

}  // namespace

class RenderPlanTest : public QObject {
    Q_OBJECT

private slots:
    void plans_data() {
        QTest::addColumn<std::vector<CanvasSlot>>("canvases");
        QTest::addColumn<int>("view_top");
        // Rows must wrap this value in qint64, since QTest requires the streamed type to match the
        // column's exactly.
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<std::vector<int>>("render");
        QTest::addColumn<std::vector<int>>("drop");
        // View 330..630 shows canvases 3-5; one view height more each way reaches 0-8.
        QTest::newRow("in view first, then its neighbours")
            << column({}) << 330 << qint64(100) << std::vector<int>{3, 4, 5, 2, 6, 1, 7, 0, 8}
            << std::vector<int>{};
        QTest::newRow("far images dropped, held ones kept")
            << column({0, 3, 29}) << 0 << qint64(100) << std::vector<int>{1, 2, 4, 5} << std::vector<int>{29};
        // Two held images take 20 of 40. Rendering 3 and 4 fills the budget, 5 then costs 8 and 2
        // costs 1; for 6 nothing farther is left to drop.
        QTest::newRow("budget drops the farthest before rendering")
            << column({1, 8}, 10) << 330 << qint64(40) << std::vector<int>{3, 4, 5, 2}
            << std::vector<int>{8, 1};
        // Rendering 3 brings the total to 20. Canvas 5 would make it 30, and the held 4 comes
        // before it in order, so planning stops.
        QTest::newRow("budget never drops nearer than the render")
            << column({4}, 10) << 330 << qint64(25) << std::vector<int>{3} << std::vector<int>{};
        QTest::newRow("one image beyond the budget still renders")
            << column({}, 500) << 330 << qint64(100) << std::vector<int>{3} << std::vector<int>{};
    }

    void plans() {
        QFETCH(std::vector<CanvasSlot>, canvases);
        QFETCH(int, view_top);
        QFETCH(qint64, budget);
        QFETCH(std::vector<int>, render);
        QFETCH(std::vector<int>, drop);
        const RenderPlan plan = plan_rendering(canvases, view_top, view_top + 300, budget);
        QCOMPARE(plan.render, render);
        QCOMPARE(plan.drop, drop);
    }

    void refused_pages_are_not_rendered() {
        std::vector<CanvasSlot> canvases = column({});
        canvases[0].renderable = false;
        QCOMPARE(plan_rendering(canvases, 0, 300, 100).render, (std::vector<int>{1, 2, 3, 4, 5}));
    }

    // Canvases are shown within one view height, refused ones too (they show why), and hidden past
    // three: between the two a shown canvas stays shown and a hidden one stays hidden.
    void canvases_near_the_view_are_shown() {
        std::vector<CanvasSlot> canvases = column({});
        for (const int i : {0, 9, 12, 19, 22}) canvases[size_t(i)].shown = true;
        canvases[4].renderable = false;
        // View 1100..1400 shows canvases 10-12; near reaches 7-15, keep 1-20.
        const RenderPlan plan = plan_rendering(canvases, 1100, 1400, 100);
        // 9 and 12 are already shown, so they are not listed again; 19 lies between the two bands
        // and appears in neither list.
        QCOMPARE(plan.show, (std::vector<int>{7, 8, 10, 11, 13, 14, 15}));
        QCOMPARE(plan.hide, (std::vector<int>{0, 22}));
        canvases = column({});
        canvases[4].renderable = false;
        QCOMPARE(plan_rendering(canvases, 330, 630, 100).show, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
};

QTEST_GUILESS_MAIN(RenderPlanTest)
#include "render_plan_test.moc"
