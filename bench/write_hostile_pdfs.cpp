// Writes the PDFs that are built to hold a viewer into a folder, for timing the window against
// them:  write_hostile_pdfs FOLDER
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "hostile_pdfs.h"

using tallimar::test::HostilePdf;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_hostile_pdfs FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const std::pair<HostilePdf, const char*> kinds[] = {
        {HostilePdf::TinyStepPattern, "tiny_step_pattern.pdf"},
        {HostilePdf::FormFan, "form_fan.pdf"},
        {HostilePdf::HugeContent, "huge_content.pdf"},
        {HostilePdf::ManyAnnotations, "many_annotations.pdf"},
        {HostilePdf::ManyPages, "many_pages.pdf"},
        {HostilePdf::ManyKids, "many_kids.pdf"}};
    for (const auto& [kind, name] : kinds)
        std::printf("%s\n",
                    qPrintable(tallimar::test::write_hostile_pdf(folder, QString::fromLatin1(name), kind)));
    return 0;
}
