// Times reading the words of scanned pages against the engine's own command on the same page images:
// a scan made here (text pages rendered to an image-only PDF), its pages rendered in gray at the
// resolution recognition reads them at and written as PNG files, then read once by PageRecognizer
// (engine start included) and once by one run of `tesseract` over the list of the same files, with
// the same languages. Prints figures; not a test. Target: within 1.2 x of the command.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "pdf/document.h"
#include "pdf/ocr_engine.h"
#include "pdf_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

constexpr int pages = 6;
constexpr int rounds = 3;

// A specification page of numbered clauses and running text, some forty lines.
std::vector<FixtureText> spec_page(int number) {
    std::vector<FixtureText> lines;
    double y = 72;
    for (int clause = 1; clause <= 8; ++clause) {
        lines.push_back({QStringLiteral("%1.%2 Requirements for flanged connections").arg(number).arg(clause),
                         72, y, 12});
        y += 18;
        for (const char* text : {"All flanges shall be rated PN16 and faced to the piping standard.",
                                 "Gaskets are spiral wound with a graphite filler and inner ring.",
                                 "Bolting shall be stud bolts with two heavy hexagon nuts each.",
                                 "The contractor submits the test certificates before delivery."}) {
            lines.push_back({QString::fromLatin1(text), 72, y, 10});
            y += 13;
        }
        y += 6;
        if (y > 740) break;
    }
    return lines;
}

double seconds(qint64 ns) { return double(ns) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString languages = pdf::recognition_languages();
    if (languages.isEmpty()) {
        std::printf("not run: the English recognition data is missing (%s)\n", pdf::recognition_package);
        return 0;
    }
    std::vector<std::vector<FixtureText>> text;
    for (int i = 1; i <= pages; ++i) text.push_back(spec_page(i));
    const QString original = write_text_pdf(dir.path(), "spec.pdf", text);
    const QString scan = write_scanned_copy(original, dir.path(), "scan.pdf", 200);
    const auto doc = pdf::Document::open(scan);

    // The page images, as recognize_page renders them.
    const double zoom = pdf::PageRecognizer::dpi / 72.0;
    std::vector<QImage> images;
    QStringList files;
    QElapsedTimer render;
    render.start();
    for (int i = 0; i < pages; ++i) images.push_back(doc->render_gray(i, zoom));
    const qint64 render_ns = render.nsecsElapsed();
    for (int i = 0; i < pages; ++i) {
        const QString file = dir.filePath(QStringLiteral("page-%1.png").arg(i + 1));
        images[std::size_t(i)].save(file);
        files << file;
    }
    QFile list(dir.filePath("pages.txt"));
    if (!list.open(QIODevice::WriteOnly)) return 1;
    list.write(files.join('\n').toUtf8() + '\n');
    list.close();

    std::printf("%d pages of %dx%d pixels (%d dpi), languages %s\n", pages, images[0].width(),
                images[0].height(), pdf::PageRecognizer::dpi, qPrintable(languages));
    std::printf("rendering the pages in gray: %.1f ms a page\n", seconds(render_ns) * 1000 / pages);

    qint64 ours = std::numeric_limits<qint64>::max();
    int words = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        pdf::PageRecognizer recognizer;
        words = 0;
        for (const QImage& image : images)
            for (const auto& line : recognizer.recognize_image(image, zoom).lines)
                words += int(line.words.size());
        ours = std::min(ours, timer.nsecsElapsed());
    }
    std::printf("PageRecognizer, engine start included: %.2f s (%.2f s a page, %d words)\n", seconds(ours),
                seconds(ours) / pages, words);

    const QString command = QStandardPaths::findExecutable("tesseract");
    if (command.isEmpty()) {
        std::printf("tesseract command: not found (install tesseract-ocr): not compared\n");
        return 0;
    }
    qint64 theirs = std::numeric_limits<qint64>::max();
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(command, {list.fileName(), dir.filePath("out"), "-l", languages, "--dpi",
                                QString::number(pdf::PageRecognizer::dpi)});
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            std::printf("tesseract command failed\n");
            return 1;
        }
        theirs = std::min(theirs, timer.nsecsElapsed());
    }
    const double ratio = double(ours) / double(theirs);
    std::printf("tesseract command on the same images: %.2f s (%.2f s a page)\n", seconds(theirs),
                seconds(theirs) / pages);
    std::printf("PageRecognizer / command: %.2f x (target at most 1.2 x): %s\n", ratio,
                ratio <= 1.2 ? "met" : "NOT met");
    return 0;
}
