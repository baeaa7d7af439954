// The application's identity: its command line and its icon.
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

#include "app/application_icon.h"
#include "app/command_line.h"
#include "app/first_paint.h"

using namespace tallimar;

namespace {

// Calls a function for each event of an object, before the object sees it.
class FilterFunction : public QObject {
public:
    FilterFunction(QObject* watched, std::function<void(QEvent*)> on_event) : on_event_(std::move(on_event)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        on_event_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> on_event_;
};

// Runs work from the event loop at the given priority of posted events.
class PostedWork : public QObject {
public:
    PostedWork(QObject* owner, int priority, std::function<void()> work)
        : QObject(owner), work_(std::move(work)) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), priority);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        work_();
        deleteLater();
        return true;
    }

private:
    std::function<void()> work_;
};

}  // namespace

// Test data columns and QFETCH hold their values by meta type, so the enum is declared as one. The
// macro specialises a Qt template and has to stand outside any namespace, which is why the name is
// written out in full.
Q_DECLARE_METATYPE(tallimar::CommandLine::Action)

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { set_application_identity(); }

    // Qt Test pairs this with parse_command_line by the _data ending and runs that test once for
    // each row. The values of a row must follow the order and types of the columns; a plain "" is
    // stored as a QString.
    void parse_command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        using A = CommandLine::Action;
        // A relative name is expected back as an absolute path, so the rows that use one are built
        // on the folder the test runs in.
        const QString cwd = QDir::currentPath();
        QTest::newRow("nothing") << QStringList{} << A::Run << ""
                                 << "";
        QTest::newRow("relative path") << QStringList{"spec.pdf"} << A::Run << cwd + "/spec.pdf"
                                       << "";
        QTest::newRow("absolute path with blanks")
            << QStringList{"/data/Project X/spec 1.pdf"} << A::Run << "/data/Project X/spec 1.pdf"
            << "";
        // The dots are folded away: /data/a/.. is /data, which leaves /data/spec.pdf.
        QTest::newRow("path with dots") << QStringList{"/data/a/../spec.pdf"} << A::Run << "/data/spec.pdf"
                                        << "";
        QTest::newRow("file URL") << QStringList{"file:///data/Project%20X/spec.pdf"} << A::Run
                                  << "/data/Project X/spec.pdf"
                                  << "";
        // The "--" ends the options, so "-draft.pdf" counts as a file name and is then resolved
        // like any relative path.
        QTest::newRow("a name starting with a dash")
            << QStringList{"--", "-draft.pdf"} << A::Run << cwd + "/-draft.pdf"
            << "";
        QTest::newRow("--version") << QStringList{"--version"} << A::Print << ""
                                   << "Tallimar E 2.02\n";
        QTest::newRow("-v") << QStringList{"-v"} << A::Print << ""
                            << "Tallimar E 2.02\n";
        // A second document is an error and not ignored: the file stays empty and the message
        // names both in the order given.
        QTest::newRow("two documents")
            << QStringList{"a.pdf", "b.pdf"} << A::Fail << ""
            << "tallimar: one document at a time: a.pdf b.pdf\nTry 'tallimar --help' for more information.\n";
        // The valid file name beside it does not rescue the line: the action is Fail and the file
        // stays empty.
        QTest::newRow("unknown option")
            << QStringList{"--zoom", "a.pdf"} << A::Fail << ""
            << "tallimar: Unknown option 'zoom'.\nTry 'tallimar --help' for more information.\n";
    }

    void parse_command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, file);
        QFETCH(QString, text);
        // The qualified name is needed: inside the class the bare name finds this slot, which
        // hides the free function. The program's path goes in front because the first argument is
        // the program itself.
        const CommandLine line = tallimar::parse_command_line(QStringList{"/usr/bin/tallimar"} + arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.file, file);
        QCOMPARE(line.text, text);
    }

    // Part of the help text is worded by Qt, so only the pieces that must be there are looked for,
    // not the whole text.
    void help_lists_the_arguments() {
        for (const char* option : {"--help", "-h"}) {
            const CommandLine line = tallimar::parse_command_line({"tallimar", option});
            QCOMPARE(line.action, CommandLine::Action::Print);
            QVERIFY2(line.text.contains("[FILE.pdf]"), qPrintable(line.text));
            QVERIFY(line.text.contains("--version"));
            QVERIFY(line.text.contains("--help-all"));  // Qt's own options, listed by Qt
        }
    }

    // Before the application object exists, the arguments still hold Qt's options: only --help and
    // --version are answered then, and no Qt option is read as them.
    void early_answer_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("answered");
        QTest::newRow("document") << QStringList{"spec.pdf"} << false;
        // Both ways of giving a value are covered, as the next argument ("-platform offscreen")
        // and behind an equals sign ("-style=fusion").
        QTest::newRow("Qt options") << QStringList{"-platform", "offscreen", "-style=fusion", "spec.pdf"}
                                    << false;
        // Reading a single dash as a row of one-letter options would find -v in here, and -h in
        // the next row.
        QTest::newRow("-reverse holds a v") << QStringList{"-reverse"} << false;
        QTest::newRow("-qwindowgeometry holds an h") << QStringList{"-qwindowgeometry", "800x600"} << false;
        QTest::newRow("version after Qt options")
            << QStringList{"-platform", "offscreen", "--version"} << true;
        QTest::newRow("help") << QStringList{"--help"} << true;
        QTest::newRow("help-all needs Qt's list") << QStringList{"--help-all"} << false;
    }

    void early_answer() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, answered);
        const auto answer = early_command_line_answer(QStringList{"tallimar"} + arguments);
        QCOMPARE(answer.has_value(), answered);
        // QCOMPARE leaves the function on a mismatch, so the answer surely holds a value when it
        // is read here.
        if (answered) QCOMPARE(answer->action, CommandLine::Action::Print);
    }

    void icon_is_built_in_at_every_size() {
        const QIcon icon = application_icon();
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // pixmap() can scale a larger image down, so asking it alone would not show that the
            // icon has an image of this very size.
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not an empty square: the red review point sits in its lower right quarter.
            const QColor point = image.pixelColor(size * 140 / 256, size * 200 / 256);
            // The sampled spot moves with the size in whole numbers: (140, 200) at 256 becomes (8,
            // 12) at 16.
            QVERIFY2(point.red() > 200 && point.green() < 60, qPrintable(point.name()));
        }
        set_desktop_entry();
        QCOMPARE(QGuiApplication::desktopFileName(), QString("com.vorn.tallimar"));
    }

    // Work put off until the window's first paint runs after it, at once without a window on the
    // screen, and, when the window goes first, with the window.
    void work_after_first_paint() {
        // One counter runs through all the cases: 1 after the hidden window, 2 after the first
        // paint, 3 for the window already painted, 4 for the one destroyed.
        int runs = 0;
        {
            QWidget hidden;
            after_first_paint(&hidden, [&] { ++runs; });
            QCOMPARE(runs, 1);
        }
        {
            QWidget window;
            window.show();
            after_first_paint(&window, [&] { ++runs; });
            // No events have been handled since show(), so the work must still be waiting.
            QCOMPARE(runs, 1);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Being exposed does not mean that the work has run yet, so the count is waited for.
            QTRY_COMPARE(runs, 2);
            after_first_paint(&window, [&] { ++runs; });
            QCOMPARE(runs, 3);
        }
        {
            // This window is destroyed at the end of the block without a turn of the event loop,
            // so its work runs as the window goes and not after a paint.
            QWidget window;
            window.show();
            after_first_paint(&window, [&] {
                set_application_icon();
                ++runs;
            });
        }
        QCOMPARE(runs, 4);
        // The case before has set the application's icon. Without clearing it, the last check
        // would hold before any work had run.
        QApplication::setWindowIcon(QIcon());
        QWidget window;
        window.show();
        after_first_paint(&window, set_application_icon);
        // A window without an icon of its own reports the application's.
        QTRY_VERIFY(window.windowIcon().availableSizes().contains(QSize(256, 256)));
    }

    // Sizing the window's backing store ahead of Qt, to map its memory, still has the whole window
    // painted on its first expose.
    void first_paint_is_whole_after_its_memory_is_mapped() {
        const QColor paper(10, 120, 200);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, paper);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(640, 480);
        window.show();
        prepare_first_paint(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto* image = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
        QVERIFY(image);
        const QRect painted(QPoint(0, 0), image->deviceIndependentSize().toSize());
        QCOMPARE(painted.size(), window.size());
        for (const QPoint corner :
             {painted.topLeft(), painted.topRight(), painted.bottomLeft(), painted.bottomRight()})
            QCOMPARE(image->pixelColor(corner * image->devicePixelRatio()).rgb(), paper.rgb());
    }

    // The first paint of a window draws one widget and what holds it; the widgets beside them show
    // the window's colour in that picture, come in the next, and take updates again.
    void first_paint_draws_only_the_page() {
        const auto filled = [](QWidget* widget, QColor colour) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, colour);
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
        };
        const QColor paper(10, 120, 200), page_colour(0, 200, 0), bar_colour(200, 0, 0);
        QWidget window;
        filled(&window, paper);
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QWidget;
        bar->setMinimumHeight(60);
        filled(bar, bar_colour);
        layout->addWidget(bar);
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        auto* side = new QWidget;
        filled(side, bar_colour);
        row->addWidget(side);
        auto* page = new QWidget;
        filled(page, page_colour);
        row->addWidget(page);
        // Shown only after the call, as a scroll bar is once the document is in.
        auto* late = new QWidget;
        filled(late, bar_colour);
        late->hide();
        row->addWidget(late);
        layout->addWidget(holder, 1);
        window.resize(640, 480);
        window.show();
        paint_first_only(&window, page);
        late->show();
        QVERIFY(!bar->updatesEnabled() && !side->updatesEnabled() && !late->updatesEnabled());
        QVERIFY(page->updatesEnabled() && holder->updatesEnabled());
        const auto store = [&] { return *dynamic_cast<const QImage*>(window.backingStore()->paintDevice()); };
        const auto colour_at = [&](const QImage& image, QWidget* widget) {
            const QPoint centre = widget->mapTo(&window, widget->rect().center());
            return image.pixelColor(centre * image.devicePixelRatio()).rgb();
        };
        // The picture of the first paint, taken from the event loop ahead of everything else, before
        // the left-out widgets come back; and the window when the work put off until after the first
        // paint runs, by when they are painted.
        QImage first;
        std::optional<QRgb> bar_at_work;
        after_first_paint(&window, [&] { bar_at_work = colour_at(store(), bar); });
        FilterFunction take_first(window.windowHandle(), [&](QEvent* event) {
            if (event->type() == QEvent::Expose && first.isNull())
                new PostedWork(&window, Qt::HighEventPriority + 1, [&] { first = store().copy(); });
        });
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!first.isNull() && bar_at_work);
        QCOMPARE(*bar_at_work, bar_colour.rgb());
        QCOMPARE(colour_at(first, page), page_colour.rgb());
        QCOMPARE(colour_at(first, bar), paper.rgb());
        QCOMPARE(colour_at(first, side), paper.rgb());
        QCOMPARE(colour_at(first, late), paper.rgb());
        QTRY_VERIFY(bar->updatesEnabled() && side->updatesEnabled() && late->updatesEnabled());
        QCOMPARE(colour_at(store(), late), bar_colour.rgb());

        // A window on the screen already is painted whole.
        paint_first_only(&window, page);
        QVERIFY(bar->updatesEnabled());
    }
};

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
