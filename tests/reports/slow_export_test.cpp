// Exports of documents that take long, driven through the window: the window keeps running, shows
// the export's progress, and its Cancel ends the export at once without writing anything.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../project/dialog_driving.h"
#include "app/main_window.h"
#include "base/debug_log.h"
#include "files/json_text.h"
#include "hostile_pdfs.h"
#include "pdf_fixtures.h"
#include "review/naming.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One point in the middle of the first page of document in folder's review folder.
void write_point(const QString& folder, const QString& document) {
    Json points = Json::object();
    points["0"]["1.1"] =
        Json{{"internal", "Quench"}, {"response", "Agreed"}, {"norm_x", 0.5}, {"norm_y", 0.5}};
    write(QDir(QDir(folder).filePath(review_folder_name))
              .filePath(QFileInfo(document).baseName() + "_NoRef.json"),
          QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii)));
}

// Picks the CSV variant in the next save dialog and saves to path.
std::shared_ptr<ModalAnswer> save_csv(const QString& path) {
    return when_modal_of<QFileDialog>([path](QFileDialog* dialog) {
        dialog->selectNameFilter("Comment matrix CSV, internal (*.csv)");
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

struct SeenProgress {
    QString title, label;
    bool has_cancel = false;
};

// Notes what the progress dialog shows and, when cancel is set, presses its Cancel button.
std::shared_ptr<ModalAnswer> watch_progress(SeenProgress* seen, bool cancel) {
    return when_modal_of<QProgressDialog>([seen, cancel](QProgressDialog* dialog) {
        seen->title = dialog->windowTitle();
        if (auto* label = dialog->findChild<QLabel*>()) seen->label = label->text();
        QPushButton* button = find_button(dialog, "Cancel");
        seen->has_cancel = button != nullptr;
        if (cancel && button) QTest::mouseClick(button, Qt::LeftButton);
    });
}

std::shared_ptr<ModalAnswer> any_box(QString* title, QString* text) {
    return when_modal_of<QMessageBox>([title, text](QMessageBox* box) {
        *title = box->windowTitle();
        *text = box->text();
        box->close();
    });
}

}  // namespace

class SlowExportTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;

private slots:
    void initTestCase() {
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(DebugLog::open(QDir(home.path()).filePath("debug_log.txt"), &error), qPrintable(error));
    }

    // A document whose page text never ends: the matrix is written all the same, that page's point
    // without its text, and the box that ends the export says why. While the page is read the
    // window runs on and shows the export's progress.
    void the_matrix_leaves_out_a_page_that_takes_too_long() {
        QTemporaryDir project;
        QDir().mkpath(QDir(project.path()).filePath(review_folder_name));
        write_hostile_pdf(project.path(), "fan.pdf", HostilePdf::FormFan);
        write_text_pdf(project.path(), "plain.pdf", {{{"Leak test at 6 bar.", 72, 396}}});
        write_point(project.path(), "fan.pdf");
        write_point(project.path(), "plain.pdf");
        PDFViewer viewer;
        viewer.set_project(project.path(), viewer.project_info());
        const QString target = QDir(project.path()).filePath("matrix.csv");

        SeenProgress progress;
        QString title, text;
        auto file = save_csv(target);
        auto watching = watch_progress(&progress, false);
        auto box = any_box(&title, &text);
        viewer.export_comment_matrix();
        QVERIFY(file->answered && watching->answered && box->answered);
        QCOMPARE(progress.title, QString("Comment matrix"));
        QCOMPARE(progress.label, QString("Reading the documents of the project…"));
        QVERIFY(progress.has_cancel);
        QCOMPARE(title, QString("Comment matrix"));
        QVERIFY2(text.contains("fan.pdf: the text of page 1 was left out: reading it took too long"),
                 qPrintable(text));

        const QStringList lines = QString::fromUtf8(read(target)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Each line ends in the point's key (see comment_matrix_test).
        for (const QString& line : lines.mid(1)) {
            const QString cells = line.left(line.lastIndexOf(','));
            if (line.startsWith("fan.pdf,"))
                QCOMPARE(cells, QString("fan.pdf,1.1,,1,1,,,Quench,,Agreed,Comment,"));
            else
                QCOMPARE(cells, QString("plain.pdf,1.1,,1,1,,Leak test at 6 bar.,Quench,,Agreed,Comment,"));
        }
    }

    // Cancel in the progress dialog ends a slow export at once: nothing is written, no box follows,
    // and the window can export again.
    void cancel_ends_the_export_at_once() {
        QTemporaryDir project;
        QDir().mkpath(QDir(project.path()).filePath(review_folder_name));
        // Four documents whose text takes the whole page budget each.
        for (int i = 1; i <= 4; ++i) {
            const QString name = QString("fan%1.pdf").arg(i);
            write_hostile_pdf(project.path(), name, HostilePdf::FormFan);
            write_point(project.path(), name);
        }
        PDFViewer viewer;
        viewer.set_project(project.path(), viewer.project_info());
        const QString target = QDir(project.path()).filePath("matrix.csv");

        SeenProgress progress;
        QString title, text;
        auto file = save_csv(target);
        auto cancelling = watch_progress(&progress, true);
        auto box = any_box(&title, &text);
        QElapsedTimer clock;
        clock.start();
        viewer.export_comment_matrix();
        const qint64 took = clock.elapsed();
        box->cancelled = true;
        QVERIFY(file->answered && cancelling->answered);
        QVERIFY2(!box->answered, qPrintable(title + ": " + text));
        // Reading all four would take four page budgets.
        QVERIFY2(took < 6000, qPrintable(QString::number(took)));
        QVERIFY(!QFile::exists(target));
        QVERIFY(QDir(project.path()).entryList({"*.csv"}, QDir::Files | QDir::Hidden).isEmpty());

        // A quick export afterwards runs as usual, without a progress dialog in the way.
        QDir(project.path()).removeRecursively();
        QDir().mkpath(QDir(project.path()).filePath(review_folder_name));
        write_text_pdf(project.path(), "plain.pdf", {{{"Leak test at 6 bar.", 72, 396}}});
        write_point(project.path(), "plain.pdf");
        auto again = save_csv(target);
        auto done = any_box(&title, &text);
        viewer.export_comment_matrix();
        QVERIFY(again->answered && done->answered);
        QCOMPARE(title, QString("Comment matrix"));
        QVERIFY2(text.startsWith("Comment matrix (internal) with 1 points saved:"), qPrintable(text));
        QVERIFY(read(target).contains("Leak test at 6 bar."));
    }
};

QTEST_MAIN(SlowExportTest)
#include "slow_export_test.moc"
