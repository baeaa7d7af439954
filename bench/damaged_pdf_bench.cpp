// Times opening hostile and damaged PDFs as the view does (open, every page's size, the first page
// rendered at zoom 1 unless refused) and the memory each costs, every case in a child process of
// its own so that its peak is its own. Prints figures; not a test.
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "pdf/document.h"
#include "pdf/warnings.h"
#include "pdf_fixtures.h"
#include "process_memory.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// The references fix the order in which the cases list their objects: the catalog is object 1, the
// page tree object 2 and the first page object 3.
const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray letter_page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

using bench::status_kb;

// Opens path as the view would; returns a word on the outcome.
const char* open_as_the_view_does(const QString& path) {
    try {
        const auto doc = pdf::Document::open(path);
        // Runs as often as page_count() says, so the cost of an inflated page count that open()
        // accepts shows up here.
        for (int i = 0; i < doc->page_count(); ++i) (void)doc->page_size(i);
        // A PdfError from rendering is caught on its own, to tell a file whose first page fails
        // from one that fails to open; a bad_alloc passes through to the outer handler.
        try {
            (void)doc->render(0, 1.0, 0);
            return "opens";
        } catch (const pdf::PdfError&) {
            return "opens, first page a placeholder";
        }
    } catch (const pdf::PdfError&) {
        return "refused";
    } catch (const std::bad_alloc&) {
        return "OUT OF MEMORY";
    }
}

// The file at path is written by the caller before the fork, so making it is not part of the time.
void run_case(const char* name, const QString& path) {
    std::fflush(stdout);  // or the child prints the parent's buffered lines again
    const pid_t child = fork();
    if (child == 0) {
        // A fresh peak for this case alone.
        QFile reset("/proc/self/clear_refs");
        // Writing 5 resets the kernel's peak resident size, VmHWM, to the current one.
        if (reset.open(QIODevice::WriteOnly)) reset.write("5");
        // QFile buffers the write, so the reset takes effect by this close at the latest, which
        // must come before the start is read.
        reset.close();
        const long start = status_kb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        const char* outcome = open_as_the_view_does(path);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // VmHWM keeps the peak although the document is already freed. Both values are in kB: a
        // rise of 51200 prints as 50.0 MB.
        std::printf("  %-22s %-32s %8.1f ms %8.1f MB above the start\n", name, outcome, ms,
                    double(std::max(0L, status_kb("VmHWM") - start)) / 1024);
        // _exit does not flush stdio, and it keeps the child from going on with main's other cases
        // or removing the shared folder.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    // Waiting keeps the cases from running side by side and disturbing each other's times.
    waitpid(child, &status, 0);
}

}  // namespace

int main() {
    pdf::set_warning_handler([](const QString&) {});  // damaged files warn a lot
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString good = write_pdf(folder, "good.pdf", 20);
    QByteArray damaged_xref;
    {
        QFile file(good);
        file.open(QIODevice::ReadOnly);
        damaged_xref = file.readAll();
        // The last match lies within the closing startxref, so the digits of the offset after it
        // are changed, 1234 to 7777 for example; the length stays the same.
        const qsizetype xref = damaged_xref.lastIndexOf("xref");
        for (qsizetype i = xref; i < damaged_xref.size() && i < xref + 400; ++i)
            if (damaged_xref[i] >= '0' && damaged_xref[i] <= '9') damaged_xref[i] = '7';
    }
    const QString damaged_xref_path = QDir(folder).filePath("xref.pdf");
    {
        QFile file(damaged_xref_path);
        file.open(QIODevice::WriteOnly);
        file.write(damaged_xref);
    }
    std::printf("opening damaged and hostile PDFs as the view does: time and peak memory\n");
    run_case("/Count 200,000,000",
             write_raw_pdf(folder, "count.pdf",
                           {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 200000000 >>", letter_page}));
    // The largest 32-bit signed int: one more would overflow an int.
    run_case("/Count 2,147,483,647",
             write_raw_pdf(folder, "int.pdf",
                           {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", letter_page}));
    run_case("no pages",
             write_raw_pdf(folder, "none.pdf", {catalog, "<< /Type /Pages /Kids [] /Count 0 >>"}));
    // 14400 points at 72 to the inch; at one pixel a point that is 207,360,000 pixels.
    run_case("200-inch page", write_pdf(folder, "poster.pdf", {{14400, 14400}}));
    run_case("truncated to a third",
             write_truncated_copy(good, folder, "cut.pdf", QFileInfo(good).size() / 3));
    run_case("damaged xref", damaged_xref_path);
    run_case("encrypted", write_encrypted_pdf(folder, "secret.pdf", "geheim", {{}}));
    // The font reference names object 9, but the list ends at object 4.
    run_case("missing font",
             write_raw_pdf(folder, "font.pdf",
                           {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                            "/Resources << /Font << /F1 9 0 R >> >> >>",
                            "<< /Length 38 >>\nstream\nBT /F1 24 Tf 72 700 Td (Missing) Tj ET\nendstream"}));
    // Nodes 2 and 4 each list themselves and each other; object 3 is the one real page.
    run_case("page tree loop",
             write_raw_pdf(folder, "loop.pdf",
                           {catalog, "<< /Type /Pages /Kids [4 0 R 3 0 R 2 0 R] /Count 3 >>", letter_page,
                            "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R] /Count 1 >>"}));
    return 0;
}
