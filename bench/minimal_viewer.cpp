// The least a Qt Widgets program does to show page 1: a line of text over a label with an image
// that is already rendered, in a window of Tallimar's start size. The viewer race times it as the
// toolkit's floor, what a window with these pixels costs before any PDF is read. The line of text is
// there because every real window has some: without it the program never loads a font, which any
// window with a title, a menu or a button does before its first paint.
//
// minimal_viewer IMAGE   (a binary PPM, which QImage reads without a plug-in)
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal_viewer IMAGE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QPixmap page(path);
    // An empty window would only time out in the race; say why instead.
    if (page.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QFileInfo(path).fileName()));
    auto* image = new QLabel;
    image->setPixmap(page);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(image, 1);
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
