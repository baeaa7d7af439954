#include <QCoreApplication>
#include <QSpacerItem>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "view/page_stack_layout.h"

using namespace tallimar;

namespace {

constexpr int margin = 5;
constexpr int gap = 10;
constexpr int canvases = 40;
constexpr int batch_size = 10;

enum class Change { None, GrowOne, WidenOne, NarrowWidest, ShrinkSpace, TakeFromMiddle, SeveralInOneBatch };

// A column as the page column makes it: canvases of fixed sizes put in a batch at a time above a
// space item that holds the place of those still to come.
struct Column {
    // The column stands in a shown window, as the scroll area's does: a widget that is not shown is
    // resized only when it is shown.
    QWidget window;
    QWidget& container = *new QWidget(&window);
    PageStackLayout* layout = nullptr;
    std::vector<QWidget*> canvases;
    QSpacerItem* space = nullptr;

    Column() {
        layout = new PageStackLayout(&container);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(gap);
        container.resize(800, 100);
        window.resize(900, 600);
        window.show();
    }

    // The size the test gives canvas i: heights and widths vary, and canvas 30 is the widest.
    static QSize size_of(int i) { return QSize(i == 30 ? 500 : 300 + (i % 3) * 50, 100 + (i % 4) * 20); }

    void resize(int index, QSize size) {
        canvases[std::size_t(index)]->setFixedSize(size);
        layout->item_resized(index);
    }

    void size_space(int height) {
        space->changeSize(400, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->item_resized(layout->count() - 1);
        layout->invalidate();
    }

    // As the scroll area does: the container takes the column's size, then the layout is run.
    void settle() {
        const QSize needed = layout->minimumSize();
        container.resize(std::max(800, needed.width()), needed.height());
        layout->activate();
        QCoreApplication::processEvents();
    }
};

int rest_height(int from) {
    int height = 0;
    for (int i = from; i < canvases; ++i) height += Column::size_of(i).height() + gap;
    return height;
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class PageStackLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever changes after the column was built in batches, every canvas stands where a plain
    // stacking of the canvases' own sizes puts it: under the one above, a gap apart, centred across
    // the container, and the column is exactly as high and wide as its items.
    void canvases_stand_where_their_sizes_put_them_data() {
        QTest::addColumn<Change>("change");
        QTest::newRow("built in batches") << Change::None;
        QTest::newRow("a canvas grows taller") << Change::GrowOne;
        QTest::newRow("a canvas gets wider only") << Change::WidenOne;
        QTest::newRow("the widest canvas narrows") << Change::NarrowWidest;
        QTest::newRow("the space item shrinks") << Change::ShrinkSpace;
        QTest::newRow("a canvas is taken out") << Change::TakeFromMiddle;
        QTest::newRow("several changes in one batch") << Change::SeveralInOneBatch;
    }
    void canvases_stand_where_their_sizes_put_them() {
        QFETCH(Change, change);
        Column column;
        column.space = new QSpacerItem(400, rest_height(0), QSizePolicy::Fixed, QSizePolicy::Fixed);
        column.layout->addItem(column.space);
        column.settle();
        const int full_height = column.layout->minimumSize().height();
        std::vector<int> heights;
        for (int first = 0; first < canvases; first += batch_size) {
            {
                const PageStackLayout::Batch batch(column.layout);
                for (int i = first; i < first + batch_size; ++i) {
                    auto* canvas = new QWidget(&column.container);
                    canvas->setFixedSize(Column::size_of(i));
                    column.layout->insert_canvas(i, canvas);
                    column.canvases.push_back(canvas);
                }
                column.size_space(rest_height(first + batch_size));
            }
            column.settle();
            heights.push_back(column.layout->minimumSize().height());
        }
        // Every batch replaced space of its own height (the space holds a gap more than the canvases
        // it stands for, as the page column's does).
        QCOMPARE(heights, std::vector<int>(heights.size(), full_height - gap));

        switch (change) {
            case Change::None:
                break;
            case Change::GrowOne:
                column.resize(5, QSize(300, 180));
                break;
            case Change::WidenOne:
                column.resize(20, QSize(column.canvases[20]->width() + 60, column.canvases[20]->height()));
                break;
            case Change::NarrowWidest:
                column.resize(30, QSize(200, column.canvases[30]->height()));
                break;
            case Change::ShrinkSpace:
                column.size_space(0);
                break;
            case Change::TakeFromMiddle: {
                QWidget* taken = column.canvases[12];
                delete column.layout->takeAt(12);
                column.canvases.erase(column.canvases.begin() + 12);
                delete taken;
                break;
            }
            case Change::SeveralInOneBatch: {
                const PageStackLayout::Batch batch(column.layout);
                column.resize(3, QSize(320, 60));
                column.resize(25, QSize(450, 300));
                column.resize(3, QSize(310, 90));
                break;
            }
        }
        column.settle();

        const int inside_width = column.container.width() - 2 * margin;
        int top = margin;
        int widest = column.space->sizeHint().width();
        for (int i = 0; i < int(column.canvases.size()); ++i) {
            const QWidget* canvas = column.canvases[std::size_t(i)];
            const QSize size = canvas->minimumSize();
            QCOMPARE(canvas->geometry(),
                     QRect(margin + (inside_width - size.width()) / 2, top, size.width(), size.height()));
            QCOMPARE(column.layout->top_of(i), top);
            top += size.height() + gap;
            widest = std::max(widest, size.width());
        }
        // No gap between the last canvas and the space item below it.
        const int space_top = top - gap;
        QCOMPARE(column.space->geometry().top(), space_top);
        QCOMPARE(column.layout->minimumSize(),
                 QSize(widest + 2 * margin, space_top + column.space->sizeHint().height() + margin));
        // The item at a height is found by the layout's own record of the places.
        const int middle = int(column.canvases.size()) / 2;
        QCOMPARE(column.layout->item_at(column.canvases[std::size_t(middle)]->geometry().center().y()),
                 middle);
        QCOMPARE(column.layout->item_at(column.canvases[std::size_t(middle)]->geometry().bottom() + gap / 2),
                 middle + 1);
    }
};

QTEST_MAIN(PageStackLayoutTest)
#include "page_stack_layout_test.moc"
