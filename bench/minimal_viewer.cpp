// The least a Qt Widgets program does to show page 1: a label with an image that is already
// rendered, in a window of Tallimar's start size. The viewer race times it as the toolkit's floor,
// what a window with these pixels costs before any PDF is read.
//
// minimal_viewer IMAGE   (a binary PPM, which QImage reads without a plug-in)
#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal_viewer IMAGE\n");
        return 2;
    }
    const QPixmap page(QString::fromLocal8Bit(argv[1]));
    // An empty window would only time out in the race; say why instead.
    if (page.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QLabel label;
    label.setPixmap(page);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.resize(1200, 800);
    label.show();
    return app.exec();
}
