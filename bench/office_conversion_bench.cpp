// Prints how long Tallimar takes to convert a 50-page Word spec to PDF against LibreOffice's own
// `soffice --headless --convert-to pdf` run alone (target: within 1.2 times), and how long reopening
// the unchanged file takes from the cache (target: under 50 ms).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "office_fixtures.h"
#include "pdf/document.h"
#include "pdf/office_conversion.h"

using namespace tallimar;

namespace {

constexpr int runs = 3;
constexpr int cache_runs = 20;

// Takes its own copy, so sorting leaves the caller's figures in the order they were measured. The
// list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With 3 values this is index 1, the middle one; with 20 it is index 10, the upper of the two
    // middle values, not their average.
    return values[values.size() / 2];
}

// Clauses of a long specification: a heading and its paragraphs, about fifty pages in all.
QStringList spec_lines() {
    QStringList lines;
    // 170 clauses of one heading and six items give 1,190 lines.
    for (int clause = 1; clause <= 170; ++clause) {
        lines << QString("%1 Requirement group %1").arg(clause);
        for (int item = 1; item <= 6; ++item)
            lines << QString(
                         "%1.%2 The supplier shall deliver equipment that meets the stated duty, is "
                         "tested at the works before shipment and documented in English and German, "
                         "item %2 of clause %1.")
                         .arg(clause)
                         .arg(item);
    }
    return lines;
}

double run_soffice_alone(const QString& program, const QString& profile, const QString& source,
                         const QString& out) {
    // Clears the last run's PDF before the clock starts, so the check at the end can only find a
    // file this run made.
    QDir(out).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    // A profile of its own keeps this run apart from a LibreOffice the user has open, which would
    // otherwise take over the request.
    process.start(program, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless",
                            "--convert-to", "pdf", "--outdir", out, source});
    // Waits up to ten minutes, since Qt's default of 30 seconds could cut off a slow conversion.
    process.waitForFinished(600'000);
    const double ms = timer.nsecsElapsed() / 1e6;
    // For "Long spec.docx" this looks for "Long spec.pdf". A missing PDF is only reported; the
    // time still counts.
    if (!QFile::exists(QDir(out).filePath(QFileInfo(source).completeBaseName() + ".pdf")))
        std::fprintf(stderr, "soffice made no PDF\n");
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString program = QStandardPaths::findExecutable("soffice");
    if (program.isEmpty()) {
        std::printf("office conversion: soffice not installed (package %s); nothing measured\n",
                    pdf::office_package);
        return 1;
    }
    QTemporaryDir dir;
    const QString source = test::write_word_file(dir.path(), "Long spec.docx", spec_lines());
    pdf::OfficeConversion settings;
    // A cache inside the temporary folder starts empty and goes away with it.
    settings.cache_folder = QDir(dir.path()).filePath("cache");
    const QString alone_profile = QDir(dir.path()).filePath("alone-profile");
    const QString out = QDir(dir.path()).filePath("alone");

    // Both profiles are made before timing: a first start sets a profile up once.
    run_soffice_alone(program, alone_profile, source, out);
    const QString first = pdf::converted_pdf(source, settings);
    const int pages = pdf::Document::open(first)->page_count();

    std::vector<double> alone, ours, cached;
    // The two kinds of run alternate, so a machine that slows down or speeds up affects both
    // medians.
    for (int i = 0; i < runs; ++i) {
        alone.push_back(run_soffice_alone(program, alone_profile, source, out));
        // Without this the next call would find the PDF in the cache and no conversion would be
        // timed.
        QFile::remove(first);
        QElapsedTimer timer;
        timer.start();
        pdf::converted_pdf(source, settings);
        ours.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Relies on the last conversion above having left its PDF in the cache.
    for (int i = 0; i < cache_runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        pdf::converted_pdf(source, settings);
        cached.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double ratio = median(ours) / median(alone);
    std::printf("office conversion of a %d-page Word spec (%lld bytes), median of %d:\n", pages,
                QFileInfo(source).size(), runs);
    std::printf("  soffice --headless --convert-to pdf alone: %8.1f ms\n", median(alone));
    // The verdict uses the unrounded ratio: 1.204 prints as 1.20 and is still MISSED.
    std::printf("  Tallimar's conversion:                     %8.1f ms  (%.2f x, target within 1.20 x: %s)\n",
                median(ours), ratio, ratio <= 1.2 ? "met" : "MISSED");
    std::printf("  cache hit, median of %d:                   %8.2f ms  (target under 50 ms: %s)\n",
                cache_runs, median(cached), median(cached) < 50 ? "met" : "MISSED");
    // A missed target shows only in the text, not in the exit code.
    return 0;
}
