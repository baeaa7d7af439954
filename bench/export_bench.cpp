// Times the marked-PDF export of a large scan-like document (pages that are one incompressible
// image each) as the window ran it on its own thread, and as it runs now on a thread of its own
// within its memory budget, with the window's longest pause while it runs. Each case in a child
// process of its own so that its peak memory is its own. Prints figures; not a test.
//
//   export_bench [megabytes]   (default 550)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <random>

#include "pdf/page_marker.h"
#include "pdf/warnings.h"
#include "process_memory.h"
#include "reports/export_worker.h"

using namespace tallimar;

namespace {

using bench::status_kb;

// pages pages of 612 x 792 points, each drawn by one RGB image of side x side random bytes (a
// scan does not compress much either), written straight as PDF objects with a correct xref table.
QString write_scan_like_pdf(const QString& path, int pages, int side) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    std::vector<qint64> offsets;
    const auto object = [&](const QByteArray& head, const QByteArray& stream = {}) {
        offsets.push_back(file.pos());
        file.write(QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + head);
        if (!stream.isNull()) file.write("\nstream\n" + stream + "\nendstream");
        file.write("\nendobj\n");
    };
    file.write("%PDF-1.7\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    std::mt19937_64 random(7);
    QByteArray pixels(qsizetype(side) * side * 3, Qt::Uninitialized);
    const QByteArray content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    for (int i = 0; i < pages; ++i) {
        const int page = 3 + 3 * i;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " +
               QByteArray::number(page + 2) + " 0 R >> >> /Contents " + QByteArray::number(page + 1) +
               " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>", content);
        auto* words = reinterpret_cast<std::uint64_t*>(pixels.data());
        for (qsizetype w = 0; w < pixels.size() / 8; ++w) words[w] = random();
        object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
                   QByteArray::number(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                   QByteArray::number(pixels.size()) + " >>",
               pixels);
    }
    const qint64 xref = file.pos();
    file.write("xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n");
    for (const qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return path;
}

pdf::PageMarks some_marks(int pages) {
    pdf::PageMarks marks;
    for (int i = 0; i < pages; i += 10) marks[i] = {{QString("%1.1").arg(i + 1), 0.5, 0.5}};
    return marks;
}

template <typename Case>
void run_case(const char* name, Case run) {
    bench::run_in_child([&] {
        const long start = status_kb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        qint64 longest_pause = 0;
        const QString outcome = run(longest_pause);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("  %-34s %7.1f s  peak %7.0f MB above the start  window's longest pause %6lld ms  %s\n",
                    name, seconds, double(std::max(0L, status_kb("VmHWM") - start)) / 1024,
                    qlonglong(longest_pause), qPrintable(outcome));
    });
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pdf::set_warning_handler([](const QString&) {});
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 550;
    constexpr int side = 1000;  // 3 MB a page
    const int pages = std::max(1, int((qint64(megabytes) << 20) / (qint64(side) * side * 3)));
    QTemporaryDir dir;
    const QString path = write_scan_like_pdf(dir.filePath("scan.pdf"), pages, side);
    const pdf::PageMarks marks = some_marks(pages);
    std::printf("Marked PDF of a %d-page scan-like document of %.0f MB (budget %zu MB):\n", pages,
                double(QFileInfo(path).size()) / (1 << 20), document_copy_memory_budget(path) >> 20);

    run_case("on the window's thread (before)", [&](qint64& longest_pause) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray bytes = pdf::mark_pdf(path, marks);
        longest_pause = timer.elapsed();
        return QString("%1 MB written").arg(bytes.size() >> 20);
    });
    run_case("on a thread of its own (now)", [&](qint64& longest_pause) {
        QWidget window;
        QElapsedTimer since_tick;
        since_tick.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longest_pause = std::max(longest_pause, since_tick.restart()); });
        tick.start(10);
        try {
            const QByteArray bytes =
                run_export(&window, {"Marked PDF", "Drawing", document_copy_memory_budget(path)},
                           [path, marks](ExportProgress&) { return pdf::mark_pdf(path, marks); });
            return QString("%1 MB written").arg(bytes.size() >> 20);
        } catch (const std::exception& error) {
            return QString("failed: ") + error.what();
        }
    });
    return 0;
}
