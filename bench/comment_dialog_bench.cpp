// Times the comment dialog with very long remarks: from the call until the dialog is shown with its
// text laid out and painted, then closed. Prints figures; not a test.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "app/main_window.h"

using namespace tallimar;

namespace {

QString repeated(const QString& piece, qsizetype size) {
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size) text += piece;
    return text;
}

qint64 cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct Timing {
    qint64 wall = -1;  // ms until the dialog stood painted on the screen
    qint64 cpu = -1;   // the process's processor time meanwhile, which other loads on the machine do not inflate
};

Timing open_and_close(PDFViewer& viewer, const QString& internal) {
    QElapsedTimer timer;
    qint64 cpu_start = 0;
    Timing shown;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        dialog->grab();  // lays out and paints every child, as the first frame on screen does
        shown = {timer.elapsed(), cpu_ms() - cpu_start};
        dialog->close();
    });
    timer.start();
    cpu_start = cpu_ms();
    viewer.ask_for_large_comment(internal, QString(), "New point: 1.1", "1.1", "spec.pdf", 1);
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PDFViewer viewer;
    viewer.show();
    const struct {
        const char* name;
        QString piece;
    } kinds[] = {{"words", "flange pressure "}, {"one unbroken run", "abcdefghij"}};
    // Sizes to time may be given on the command line (characters); by default three.
    QList<qsizetype> sizes;
    for (int i = 1; i < argc; ++i) sizes.append(QByteArray(argv[i]).toLongLong());
    if (sizes.isEmpty()) sizes = {100'000, 1'000'000, 4'000'000};
    std::printf("comment dialog, one-line remark: ms from the call to the first painted frame\n");
    for (const auto& kind : kinds) {
        for (const qsizetype size : sizes) {
            const QString text = repeated(kind.piece, size);
            Timing best;
            for (int run = 0; run < 3; ++run) {
                const Timing timing = open_and_close(viewer, text);
                if (best.wall < 0 || timing.wall < best.wall) best = timing;
            }
            std::printf("  %-17s %8lld characters: %6lld ms, processor %6lld ms (best of 3)\n", kind.name,
                        static_cast<long long>(size), static_cast<long long>(best.wall),
                        static_cast<long long>(best.cpu));
        }
    }
    return 0;
}
