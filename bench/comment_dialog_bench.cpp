// Times the comment dialog with very long remarks: from the call until the dialog is shown with its
// text laid out and painted, then closed. Prints figures; not a test.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "app/main_window.h"

using namespace tallimar;

namespace {

QString repeated(const QString& piece, qsizetype size) {
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size) text += piece;
    return text;
}

// Milliseconds until the dialog stood painted on the screen with internal as its remark.
qint64 open_and_close(PDFViewer& viewer, const QString& internal) {
    QElapsedTimer timer;
    qint64 shown = -1;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        dialog->grab();  // lays out and paints every child, as the first frame on screen does
        shown = timer.elapsed();
        dialog->close();
    });
    timer.start();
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
    std::printf("comment dialog, one-line remark: ms from the call to the first painted frame\n");
    for (const auto& kind : kinds) {
        for (const qsizetype size : {qsizetype(100'000), qsizetype(1'000'000), qsizetype(4'000'000)}) {
            const QString text = repeated(kind.piece, size);
            qint64 best = -1;
            for (int run = 0; run < 3; ++run) {
                const qint64 ms = open_and_close(viewer, text);
                if (best < 0 || ms < best) best = ms;
            }
            std::printf("  %-17s %8lld characters: %6lld ms (best of 3)\n", kind.name,
                        static_cast<long long>(size), static_cast<long long>(best));
        }
    }
    return 0;
}
