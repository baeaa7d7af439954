// Times the automatic save of a store with 2,000 points (the checks that guard the old file, the
// text form, the atomic write) and the loading of that file, beside a plain write of the same bytes.
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "review/comment_file.h"

using namespace tallimar;

namespace {

constexpr int page_count = 100;
constexpr int points_per_page = 20;
constexpr int runs = 30;

CommentStore make_store() {
    CommentStore store = CommentStore::with_empty_pages(page_count);
    for (int page = 0; page < page_count; ++page) {
        for (int n = 1; n <= points_per_page; ++n) {
            const QString id = CommentStore::point_id(page, n);
            const QString internal =
                QStringLiteral(
                    "Druckstufe mit Lieferant prüfen, Punkt %1;\nsiehe Abschnitt 4.2 \"Werkstoffe\"")
                    .arg(id);
            const QString response =
                QStringLiteral(
                    "spec.pdf - Page %1 - Point %2 :\n\nThe pump is rated for PN16; coating C3 is offered "
                    "instead of C4 as agreed in the kick-off meeting.")
                    .arg(page + 1)
                    .arg(id);
            store.page_object(page)[id.toStdString()] =
                CommentStore::new_record(internal, response, (n * 37 % 100) / 101.0, (n * 53 % 100) / 97.0);
        }
    }
    return store;
}

struct Figures {
    double median_ms, min_ms, max_ms;
};

Figures measure(const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

void print(const char* what, Figures f) {
    std::printf("%-44s median %7.2f ms   min %7.2f ms   max %7.2f ms\n", what, f.median_ms, f.min_ms,
                f.max_ms);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath("spec_NoRef.json");
    const QString plain_path = dir.filePath("plain.json");
    CommentStore store = make_store();

    // The first automatic save creates the file; every later one replaces it, as after each click.
    write_comment_file(store, path);
    const std::string text = comment_file_text(store);
    const QByteArray bytes = QByteArray::fromStdString(text);
    std::printf("%d points on %d pages, %lld bytes, %d runs each\n", page_count * points_per_page, page_count,
                static_cast<long long>(bytes.size()), runs);

    print("automatic save (check + text + atomic write)", measure([&] {
              if (refusal_to_replace(store, path)) throw Error("refused");
              write_comment_file(store, path);
          }));
    print("  of which: text form only", measure([&] { (void)comment_file_text(store); }));
    print("loading (read + validate + parse)", measure([&] {
              CommentStore loaded = load_comment_file(path, page_count);
              if (loaded.json().size() != std::size_t(page_count)) throw Error("lost pages");
          }));
    print("plain write of the same bytes", measure([&] {
              QFile file(plain_path);
              if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                  throw Error("plain write failed");
          }));
    // The atomic write flushes the new file to the disk before the rename; this is that cost alone.
    print("plain write of the same bytes + fsync", measure([&] {
              QFile file(plain_path);
              if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                  file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
                  throw Error("plain write failed");
          }));
    return 0;
}
