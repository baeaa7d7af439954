// What a run left of a comment file: its size, and whether Tallimar reads it back, with the number
// of points it holds then.
//
//   comment_file_points FILE
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <string>

#include "review/comment_file.h"

using namespace tallimar;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: comment_file_points FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QFileInfo info(path);
    if (!info.exists()) {
        std::printf("none\n");
        return 0;
    }
    const double kb = double(info.size()) / 1024;
    if (kb < 1024)
        std::printf("%.1f KB, ", kb);
    else
        std::printf("%.1f MB, ", kb / 1024);
    try {
        const CommentStore store = load_comment_file(path);
        long points = 0;
        // Page keys are the pages' numbers; other keys hold what the file keeps besides points.
        for (const auto& [page, records] : store.json().items())
            if (!page.empty() && page.find_first_not_of("0123456789") == std::string::npos &&
                records.is_object())
                points += long(records.size());
        std::printf("reads back: %ld points\n", points);
    } catch (const std::exception& error) {
        std::printf("does not read back: %s\n", error.what());
    }
    return 0;
}
