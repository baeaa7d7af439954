// Every write of user data, run with one of its system calls failing as a failing or full disk makes
// it fail: the k-th open, write, sync, close or rename under the target's folder, for every k until
// the write runs through unharmed. Each run must either succeed with the new content in place, or
// fail with the previous file byte for byte as it was and no temporary file left beside it.
//
// The faults come from fault_shim.cpp, preloaded by ctest (LD_PRELOAD).
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "../project/dialog_driving.h"
#include "app/main_window.h"
#include "base/debug_log.h"
#include "base/error.h"
#include "fault_shim.h"
#include "files/atomic_file.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "project/project_files.h"
#include "review/comment_file.h"
#include "review/point_key.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

struct Shim {
    decltype(&tallimar_fault_arm) arm = nullptr;
    decltype(&tallimar_fault_disarm) disarm = nullptr;
};

Shim find_shim() {
    return {reinterpret_cast<decltype(&tallimar_fault_arm)>(dlsym(RTLD_DEFAULT, "tallimar_fault_arm")),
            reinterpret_cast<decltype(&tallimar_fault_disarm)>(dlsym(RTLD_DEFAULT, "tallimar_fault_disarm"))};
}

struct FaultRun {
    bool fired = false;
    QString failed_path;
    long seen = 0;
};

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void lay(const QString& path, const std::optional<QByteArray>& content) {
    QFile::remove(path);
    if (!content) return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(*content), content->size());
}

// Every entry, hidden ones included: a temporary file starts with a dot.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A content of many lines, so that chunked writes take many calls.
QByteArray lines(const char* word, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += QByteArray(word) + ' ' + QByteArray::number(i) + '\n';
    return bytes;
}

// One write under test. run() does it and returns the failure it reported (by an exception, a
// printed line or a message box), nothing when it reports success.
struct WriteCase {
    QString folder;  // the target's folder; faults strike only below it
    QString target;
    std::optional<QByteArray> before;  // the file before each run; nothing: no file there
    QByteArray after;                  // what a successful run leaves there
    std::function<std::optional<QString>()> run;
    std::function<void()> prepare;                    // optional: after the file is laid, before the run
    std::function<void(bool succeeded)> check_after;  // optional: the caller's own state
};

std::optional<QString> failure_of(const std::function<void()>& write) {
    try {
        write();
        return std::nullopt;
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
}

// Outcomes over the whole test, printed at its end.
struct Tally {
    int runs = 0;
    int failed_cleanly = 0;    // the fault struck; the write failed and left the old file
    int succeeded_anyway = 0;  // the fault struck a retried call or the folder after the rename
    int ran_through = 0;       // no call was left for the fault to strike
};
std::map<QString, Tally> tallies;

}  // namespace

class DurableWriteTest : public QObject {
    Q_OBJECT

    Shim shim;
    QTemporaryDir home;

    FaultRun disarm() {
        FaultRun run;
        int fired = 0;
        char path[4096];
        run.seen = shim.disarm(&fired, path, sizeof path);
        run.fired = fired != 0;
        run.failed_path = QString::fromLocal8Bit(path);
        return run;
    }

    // Runs the write once for each k = 1, 2, ... with the k-th call of kind failing, until a run in
    // which no call failed; checks every run's outcome as described at the top.
    void run_faults(const QString& label, const char* kind, int error, long max_write, const WriteCase& c) {
        const bool retried = error == EINTR && (qstrcmp(kind, "open") == 0 || qstrcmp(kind, "write") == 0);
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        const QString target_name = QFileInfo(c.target).fileName();
        Tally& tally = tallies[label];
        for (long k = 1;; ++k) {
            QVERIFY2(k < 10000, "the write never ran through");
            lay(c.target, c.before);
            const QStringList before = entries(c.folder);
            QStringList after_success = before;
            if (!after_success.contains(target_name)) after_success << target_name;
            after_success.sort();

            if (c.prepare) c.prepare();
            shim.arm(kind, k, error, QFile::encodeName(c.folder).constData(), max_write);
            const std::optional<QString> failure = c.run();
            const FaultRun run = disarm();
            const QByteArray where = QStringLiteral("%1 %2 #%3 (%4) on %5")
                                         .arg(label, kind)
                                         .arg(k)
                                         .arg(reason, run.failed_path)
                                         .toLocal8Bit();

            // Interrupted calls are retried; failures after the rename (syncing and closing the
            // folder) leave the complete new file in place and are not failed writes.
            const bool harmless = !run.fired || retried || run.failed_path == c.folder;
            ++tally.runs;
            if (harmless) {
                QVERIFY2(!failure, qPrintable(where + ": " + failure.value_or(QString())));
                QVERIFY2(read(c.target) == c.after, where);
                QCOMPARE(entries(c.folder), after_success);
                ++(run.fired ? tally.succeeded_anyway : tally.ran_through);
            } else {
                QVERIFY2(failure, where + ": reported success");
                QVERIFY2(failure->contains(reason), qPrintable(where + ": " + *failure));
                QVERIFY2(!failure->contains("Unknown error"), qPrintable(*failure));
                QVERIFY2(read(c.target) == c.before.value_or("<missing>"), where);
                QCOMPARE(entries(c.folder), before);
                ++tally.failed_cleanly;
            }
            if (c.check_after) c.check_after(!failure);
            if (QTest::currentTestFailed()) return;
            if (!run.fired) {
                // The shim saw the calls; a run with nothing counted would prove nothing.
                QVERIFY2(run.seen > 0, where + ": the shim counted no call");
                return;
            }
        }
    }

    // Each kind of failing call with each error, for one writer.
    void run_all_faults(const QString& label, const WriteCase& c, long max_write = 0) {
        for (const char* kind : {"open", "write", "sync", "close", "rename"}) {
            for (int error : {EIO, ENOSPC}) {
                run_faults(label, kind, error, max_write, c);
                if (QTest::currentTestFailed()) return;
            }
        }
    }

private slots:
    void initTestCase() {
        shim = find_shim();
        if (!shim.arm || !shim.disarm)
            QFAIL("the fault shim is not loaded: run through ctest, which preloads libtallimar_fault_shim");
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(DebugLog::open(QDir(home.path()).filePath("debug_log.txt"), &error), qPrintable(error));
    }

    void cleanupTestCase() {
        for (const auto& [label, tally] : tallies)
            std::printf(
                "%-22s %4d runs: %4d failed, old file intact and no temporary left; %4d succeeded "
                "although struck; %4d ran through\n",
                qPrintable(label), tally.runs, tally.failed_cleanly, tally.succeeded_anyway,
                tally.ran_through);
    }

    void atomic_write_under_faults_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<int>("max_write");
        for (const char* kind : {"open", "write", "sync", "close", "rename"}) {
            for (int error : {EIO, ENOSPC}) {
                for (bool replacing : {true, false}) {
                    QTest::addRow("%s %s %s", kind, error == EIO ? "EIO" : "ENOSPC",
                                  replacing ? "replacing" : "new file")
                        << kind << error << replacing << 0;
                }
            }
        }
        // Writes cut into pieces, so that a failure can strike after part of the file is written.
        for (int error : {EIO, ENOSPC})
            QTest::addRow("chunked write %s", error == EIO ? "EIO" : "ENOSPC")
                << "write" << error << true << 4096;
        // Interrupted calls must be carried on, not reported.
        QTest::newRow("open EINTR") << "open" << EINTR << true << 0;
        QTest::newRow("chunked write EINTR") << "write" << EINTR << true << 4096;
    }
    void atomic_write_under_faults() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(bool, replacing);
        QFETCH(int, max_write);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        lay(dir.filePath("neighbour.json"), "a file beside it, left alone");

        WriteCase c;
        c.folder = dir.path();
        c.target = dir.filePath("spec_NoRef.json");
        if (replacing) c.before = lines("previous", 2000);
        c.after = lines("next", 3000);
        c.run = [&] { return failure_of([&] { write_file_atomically(c.target, c.after); }); };
        run_faults("write_file_atomically", kind.toLatin1().constData(), error, max_write, c);
        QCOMPARE(read(dir.filePath("neighbour.json")), QByteArray("a file beside it, left alone"));
    }

    // The automatic save after a click on a loaded document: a failed write leaves the store unsaved
    // and the file on disk still the one the store read, so the next automatic save is not refused.
    void comment_file_under_faults() {
        QTemporaryDir dir;
        const QString path = dir.filePath("spec_NoRef.json");
        CommentStore store = CommentStore::with_empty_pages(3);
        store.page_object(0)["1.1"] = CommentStore::new_record("erste", "first", 0.25, 0.5);
        write_comment_file(store, path);
        const QByteArray before = read(path);
        auto click = [](CommentStore& s) {
            s.page_object(2)["3.1"] = CommentStore::new_record("Prüfung", "second \"quoted\"", 0.5, 0.75);
            s.mark_unsaved();
        };
        click(store);

        WriteCase c;
        c.folder = dir.path();
        c.target = path;
        c.before = before;
        {
            // The write gives the new point its key.
            CommentStore keyed = store;
            give_point_keys(keyed.json());
            c.after = QByteArray::fromStdString(comment_file_text(keyed));
        }
        c.prepare = [&] {
            store = load_comment_file(path, 3);
            click(store);
        };
        c.run = [&] { return failure_of([&] { write_comment_file(store, path); }); };
        c.check_after = [&](bool succeeded) {
            QCOMPARE(store.has_unsaved_changes(), !succeeded);
            const std::optional<Refusal> refusal = refusal_to_replace(store, path);
            QVERIFY2(!refusal, refusal ? qPrintable(refusal->message) : "");
        };
        run_all_faults("write_comment_file", c);
    }

    void project_file_under_faults() {
        QTemporaryDir dir;
        const Json old_record = {{"Projectname", "Pumpe"}, {"Internal ref", "P-17"}};
        const Json new_record = {{"Projectname", "Pumpe \u00e4"}, {"Internal ref", "P-18"}};
        WriteCase c;
        c.folder = dir.path();
        c.target = dir.filePath(project_config_file_name);
        c.before = project_file_text(old_record);
        c.after = project_file_text(new_record);
        c.run = [&] {
            return failure_of([&] { write_project_file(dir.path(), project_config_file_name, new_record); });
        };
        run_all_faults("write_project_file", c);
    }

    // The review report's PDF (which throws) and its text report (which prints its failure).
    void review_reports_under_faults() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        PDFViewer viewer;
        QVERIFY(viewer.load_pdf(write_pdf(dir.path(), "spec.pdf", 2)));
        CommentStore store = CommentStore::with_empty_pages(2);
        store.page_object(1)["2.1"] = CommentStore::new_record("intern", "response", 0.5, 0.5);
        viewer.review().session().replace_store(std::move(store));
        const QString folder = dir.filePath("out");

        // The reports are the same for the same store: take a clean run's bytes as the expected ones.
        const QString pdf_path = QDir(folder).filePath("spec_NoRef.pdf");
        viewer.generate_pdf_report(pdf_path);
        const QByteArray pdf_bytes = read(pdf_path);
        viewer.generate_pdf_report(pdf_path);
        QCOMPARE(read(pdf_path), pdf_bytes);
        const QString txt_path = QDir(folder).filePath("spec_NoRef.txt");
        viewer.generate_txt_report(txt_path);
        const QByteArray txt_bytes = read(txt_path);
        QVERIFY(txt_bytes.contains("response"));

        WriteCase pdf;
        pdf.folder = folder;
        pdf.target = pdf_path;
        pdf.before = QByteArray("an older report");
        pdf.after = pdf_bytes;
        pdf.run = [&] { return failure_of([&] { viewer.generate_pdf_report(pdf_path); }); };
        run_all_faults("generate_pdf_report", pdf);
        if (QTest::currentTestFailed()) return;

        // The text report reports its failure in the debug log and on standard output only.
        WriteCase txt;
        txt.folder = folder;
        txt.target = txt_path;
        txt.before = QByteArray("an older text report");
        txt.after = txt_bytes;
        txt.run = [&]() -> std::optional<QString> {
            const qint64 log_size = QFileInfo(DebugLog::path()).size();
            viewer.generate_txt_report(txt_path);
            QFile log(DebugLog::path());
            if (!log.open(QIODevice::ReadOnly) || log.size() == log_size) return std::nullopt;
            log.seek(log_size);
            return QString::fromUtf8(log.readAll());
        };
        run_all_faults("generate_txt_report", txt);
    }

    // The marked PDF through its command: the failure is shown in a message box.
    void marked_pdf_under_faults() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        PDFViewer viewer;
        QVERIFY(viewer.load_pdf(write_pdf(dir.path(), "spec.pdf", 2)));
        CommentStore store = CommentStore::with_empty_pages(2);
        store.page_object(0)["1.1"] = CommentStore::new_record("", "r", 0.5, 0.5);
        viewer.review().session().replace_store(std::move(store));
        const QString folder = dir.filePath("out");
        const QString path = QDir(folder).filePath("spec_NoRef_marked.pdf");

        auto export_to = [&]() -> std::optional<QString> {
            QString title, text;
            auto file_answer = when_modal_of<QFileDialog>([&](QFileDialog* dialog) {
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            });
            // The file dialog asks first whether to replace the file there; the outcome box follows.
            std::shared_ptr<ModalAnswer> box_answer;
            auto replace = when_modal_of<QMessageBox>([&](QMessageBox* question) {
                box_answer = when_modal_of<QMessageBox>([&](QMessageBox* box) {
                    title = box->windowTitle();
                    text = box->text();
                    box->accept();
                });
                question->button(QMessageBox::Yes)->click();
            });
            viewer.export_marked_pdf();
            if (!file_answer->answered || !replace->answered || !box_answer || !box_answer->answered)
                return QString("a dialog did not come");
            if (title == "Succes") return std::nullopt;
            return title + ": " + text;
        };
        lay(path, QByteArray("an older marked copy"));
        QCOMPARE(export_to(), std::optional<QString>());
        const QByteArray marked = read(path);
        QVERIFY(marked.startsWith("%PDF"));

        WriteCase c;
        c.folder = folder;
        c.target = path;
        c.before = QByteArray("an older marked copy");
        c.after = marked;
        c.run = export_to;
        run_all_faults("export_marked_pdf", c);
    }
};

QTEST_MAIN(DurableWriteTest)
#include "durable_write_test.moc"
