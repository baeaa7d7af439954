// Two reviewers on one document: real processes of the window placing points in one comment file at
// once, a colleague's presence and the read-only answer to it, and a stale lock taken over.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>

#include "files/json_text.h"
#include "pdf_fixtures.h"
#include "review/document_points.h"
#include "review/notice_bar.h"
#include "review/presence.h"
#include "review_test_support.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

constexpr int points_per_peer = 6;

// The ids of every point of the comment file, sorted.
QStringList ids_in(const Json& store) {
    QStringList ids;
    for (const auto& [page, points] : store.items())
        if (points.is_object())
            for (const auto& [id, record] : points.items()) ids << QString::fromStdString(id);
    ids.sort();
    return ids;
}

// One reviewer as a process of its own: opens the document, reviews anyway when a colleague is on
// it, places its points as a user does (a press, the texts, "Save") with short random pauses, then
// waits until its window shows every point of both reviewers and prints their ids and remarks.
int run_peer(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    const QString who = QString::fromLocal8Bit(argv[3]);
    const int total = QString::fromLocal8Bit(argv[4]).toInt();
    PDFViewer viewer;
    viewer.show();
    if (!viewer.load_pdf(pdf)) return 2;
    if (viewer.review().choosing_presence()) viewer.review().review_anyway();
    for (int i = 0; i < points_per_peer; ++i) {
        ModalDriver driver;
        SeenDialog seen;
        answer_comment_dialog(driver, seen, DialogAnswer::Save, who + QString::number(i), who + " response");
        ClickableLabel* canvas = viewer.page_column().canvas_at(0);
        const QPoint at(60 + 40 * i, who == "anna" ? 100 : 400);
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
        if (!seen.opened) return 3;
        QTest::qWait(int(QRandomGenerator::global()->bounded(300)));
    }
    QDeadlineTimer deadline(std::chrono::seconds(60));
    while (ids_in(viewer.review().session().store().json()).size() < total && !deadline.hasExpired())
        QTest::qWait(100);
    QStringList remarks;
    for (const PagePoints& page : document_points(viewer.review().session().store(), 1))
        for (const DocumentPoint& point : page.points) remarks << point.id + "=" + point.internal;
    remarks.sort();
    std::printf("Points: %s\n", qPrintable(remarks.join(' ')));
    return 0;
}

// Two windows of one process on one folder, both reviewing: what each saves reaches the other
// through the comment file, as between two computers.
struct Pair {
    QTemporaryDir folder;
    QString pdf, comment_file;
    PDFViewer anna, bert;
    Pair() {
        pdf = write_pdf(folder.path(), "spec.pdf", 1);
        comment_file = QDir(folder.filePath("Review and Response")).filePath("spec_NoRef.json");
    }
    bool open() {
        if (!anna.load_pdf(pdf)) return false;
        place_point(anna, 0, {100, 100}, "anna's first");
        if (!bert.load_pdf(pdf)) return false;
        if (bert.review().choosing_presence()) bert.review().review_anyway();
        return true;
    }
    Json file() const { return read_json_text(read_bytes(comment_file).toStdString()); }
};

QStringList remarks_in(const Json& store) {
    QStringList remarks;
    for (const auto& [page, points] : store.items())
        if (points.is_object())
            for (const auto& [id, record] : points.items())
                remarks << QString::fromStdString(id) + "=" + CommentStore::internal(record);
    return remarks;
}

}  // namespace

class TwoReviewersTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Two processes of the window place their points in one comment file at the same time: after
    // both have saved, the file holds every point of both under unique ids, and both windows show them.
    void two_processes_place_points_at_once() {
        const QString pdf = write_pdf(dir_.path(), "spec.pdf", 1);
        const int total = 2 * points_per_peer;
        QProcess anna, bert;
        for (auto [process, who] : {std::pair{&anna, "anna"}, std::pair{&bert, "bert"}}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("USER", who);
            env.insert("QT_QPA_PLATFORM", "offscreen");
            process->setProcessEnvironment(env);
            process->start(QCoreApplication::applicationFilePath(),
                           {"--peer", pdf, who, QString::number(total)});
        }
        for (QProcess* process : {&anna, &bert}) {
            QVERIFY(process->waitForFinished(120000));
            QCOMPARE(process->exitCode(), 0);
        }
        const Json file = read_json_text(
            read_bytes(QDir(dir_.filePath("Review and Response")).filePath("spec_NoRef.json")).toStdString());
        QStringList remarks;
        for (const auto& [id, record] : file.at("0").items())
            remarks << QString::fromStdString(id) + "=" + CommentStore::internal(record);
        remarks.sort();
        QCOMPARE(remarks.size(), total);
        QStringList texts;
        for (const QString& entry : remarks) texts << entry.section('=', 1);
        texts.sort();
        QStringList expected;
        for (const QString who : {"anna", "bert"})
            for (int i = 0; i < points_per_peer; ++i) expected << who + QString::number(i);
        expected.sort();
        QCOMPARE(texts, expected);
        // Both windows ended with exactly what the file holds.
        for (QProcess* process : {&anna, &bert}) {
            const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split('\n');
            const auto shown = std::find_if(lines.begin(), lines.end(),
                                            [](const QString& line) { return line.startsWith("Points: "); });
            QVERIFY(shown != lines.end());
            QCOMPARE(shown->mid(8), remarks.join(' '));
        }
    }

    // A colleague's window on the document: the second window says who, and waits for an answer;
    // read-only then places, changes and writes nothing, not even a touch of the file.
    void a_colleague_gives_the_bar_and_read_only_writes_nothing() {
        QTemporaryDir folder;
        const QString pdf = write_pdf(folder.path(), "spec.pdf", 1);
        PDFViewer anna;
        QVERIFY(anna.load_pdf(pdf));
        place_point(anna, 0, {100, 100}, "anna's");
        const QString comment_file = QDir(folder.filePath("Review and Response")).filePath("spec_NoRef.json");
        const QByteArray before = read_bytes(comment_file);
        const QDateTime modified = QFileInfo(comment_file).lastModified();

        PDFViewer bert;
        QVERIFY(bert.load_pdf(pdf));
        QVERIFY(bert.review().choosing_presence());
        QVERIFY(!bert.presence_bar()->isHidden());
        const QImage look = bert.presence_bar()->grab().toImage();
        QCOMPARE(look.pixelColor(QPoint(2, look.height() / 2) * look.devicePixelRatio()).rgb(),
                 QColor(0xff, 0xf4, 0xcc).rgb());
        QVERIFY2(bert.presence_bar()->text().contains("has this document open since"),
                 qPrintable(bert.presence_bar()->text()));
        QStringList answers;
        for (QPushButton* button : bert.presence_bar()->findChildren<QPushButton*>())
            answers << button->text();
        QCOMPARE(answers.join(", "), QString("Open read-only, Review anyway"));
        // Until an answer comes, nothing is placed.
        press(bert, 0, {300, 300});
        QCOMPARE(ids_in(bert.review().session().store().json()), QStringList{"1.1"});

        for (QPushButton* button : bert.presence_bar()->findChildren<QPushButton*>())
            if (button->text() == "Open read-only") button->click();
        QTRY_VERIFY(bert.review().read_only() && !bert.review().choosing_presence());
        press(bert, 0, {300, 300});
        bert.review().move_point(0, "1.1", 0.9, 0.9);
        bert.review().set_point_status(0, "1.1", PointStatus::Closed);
        bert.review().auto_save_comments();
        QCOMPARE(ids_in(bert.review().session().store().json()), QStringList{"1.1"});
        QCOMPARE(read_bytes(comment_file), before);
        QCOMPARE(QFileInfo(comment_file).lastModified(), modified);
        // A reader holds no lock: only Anna's stands beside the file.
        QCOMPARE(QDir(folder.filePath("Review and Response"))
                     .entryList({".spec_NoRef.json.*.lock"}, QDir::Files | QDir::Hidden)
                     .size(),
                 1);

        // What Anna saves still reaches the reader.
        place_point(anna, 0, {200, 200}, "anna's second");
        QTRY_COMPARE_WITH_TIMEOUT(ids_in(bert.review().session().store().json()), QStringList({"1.1", "1.2"}),
                                  10000);
    }

    // Anna's point is made while Bert's of the same id lands: the merge renumbers hers, and her undo
    // takes back her own point, by its key, never Bert's that now holds her old id.
    void undo_after_a_renumbering_merge_takes_back_only_ones_own_point() {
        Pair pair;
        QVERIFY(pair.open());
        place_point(pair.bert, 0, {200, 300}, "bert's");
        // Anna had not seen Bert's point yet: hers is numbered 1.2 too.
        QSignalSpy notices(&pair.anna.review(), &ReviewCommands::notice);
        place_point(pair.anna, 0, {300, 400}, "anna's second");
        QCOMPARE(remarks_in(pair.file()),
                 QStringList({"1.1=anna's first", "1.2=bert's", "1.3=anna's second"}));
        QVERIFY(!notices.isEmpty());
        QVERIFY2(notices.last().first().toString().contains("Your point 1.2 is now 1.3"),
                 qPrintable(notices.last().first().toString()));

        pair.anna.review().undo_change();
        QCOMPARE(remarks_in(pair.file()), QStringList({"1.1=anna's first", "1.2=bert's"}));
        QCOMPARE(remarks_in(pair.anna.review().session().store().json()),
                 QStringList({"1.1=anna's first", "1.2=bert's"}));
        // Done again, it comes back under its own number.
        pair.anna.review().redo_change();
        QCOMPARE(remarks_in(pair.file()),
                 QStringList({"1.1=anna's first", "1.2=bert's", "1.3=anna's second"}));
        QTRY_COMPARE_WITH_TIMEOUT(remarks_in(pair.bert.review().session().store().json()),
                                  remarks_in(pair.file()), 10000);
    }

    // An edit that a colleague changed again since is not taken back over his text: the undo passes
    // over it and says so.
    void undo_of_an_edit_a_colleague_changed_since_is_passed_over() {
        Pair pair;
        QVERIFY(pair.open());
        place_point(pair.anna, 0, {100, 100}, "anna's edit");
        QTRY_COMPARE_WITH_TIMEOUT(remarks_in(pair.bert.review().session().store().json()),
                                  QStringList({"1.1=anna's edit"}), 10000);
        place_point(pair.bert, 0, {100, 100}, "bert's edit");
        QTRY_COMPARE_WITH_TIMEOUT(remarks_in(pair.anna.review().session().store().json()),
                                  QStringList({"1.1=bert's edit"}), 10000);
        QSignalSpy notices(&pair.anna.review(), &ReviewCommands::notice);
        pair.anna.review().undo_change();
        QCOMPARE(remarks_in(pair.file()), QStringList({"1.1=bert's edit"}));
        QCOMPARE(remarks_in(pair.anna.review().session().store().json()), QStringList({"1.1=bert's edit"}));
        QVERIFY(!notices.isEmpty());
        QVERIFY2(notices.first().first().toString().startsWith("Undo passed over point 1.1: "),
                 qPrintable(notices.first().first().toString()));
    }

    // Save Comments onto the document's own comment file, a moment after a colleague saved to it,
    // merges as the automatic save does: both points are in the file.
    void save_comments_after_a_colleagues_save_keeps_both_points() {
        Pair pair;
        QVERIFY(pair.open());
        place_point(pair.bert, 0, {200, 300}, "bert's");
        ModalDriver driver;
        driver.when_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // The user says yes to replacing the file the dialog proposed.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile(pair.comment_file);
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        pair.anna.save_comments();
        QVERIFY(driver.answered());
        QCOMPARE(remarks_in(pair.file()), QStringList({"1.1=anna's first", "1.2=bert's"}));
        QCOMPARE(remarks_in(pair.anna.review().session().store().json()), remarks_in(pair.file()));
    }

    // A backup restore puts back a copy of the file from before the last points: no window takes
    // that for deletions; the points are saved back and the bar names what the file lacked.
    void a_restored_older_file_loses_no_point() {
        Pair pair;
        QVERIFY(pair.open());
        const QByteArray older = read_bytes(pair.comment_file);
        place_point(pair.anna, 0, {200, 200}, "anna's second");
        place_point(pair.bert, 0, {300, 300}, "bert's");
        place_point(pair.anna, 0, {100, 100}, "anna's first, edited");
        QTRY_COMPARE_WITH_TIMEOUT(remarks_in(pair.bert.review().session().store().json()).size(), 3, 10000);
        const QStringList all = remarks_in(pair.file());

        const QString copy = pair.comment_file + ".restored";
        write_bytes(copy, older);
        QVERIFY(std::rename(QFile::encodeName(copy).constData(),
                            QFile::encodeName(pair.comment_file).constData()) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(remarks_in(pair.file()), all, 10000);
        for (PDFViewer* window : {&pair.anna, &pair.bert}) {
            QTRY_COMPARE_WITH_TIMEOUT(remarks_in(window->review().session().store().json()), all, 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!pair.anna.merge_bar()->isHidden() || !pair.bert.merge_bar()->isHidden(),
                                 10000);
        const QString said = !pair.anna.merge_bar()->isHidden() ? pair.anna.merge_bar()->text()
                                                                : pair.bert.merge_bar()->text();
        QVERIFY2(said.contains(
                     "spec_NoRef.json was replaced by an older copy: 2 points were missing and are kept"),
                 qPrintable(said));
    }

    // A document opened at start, before the window's first paint, writes its lock after that paint;
    // a click that comes first still finds the colleague and places nothing.
    void the_lock_of_a_document_opened_before_the_first_paint_comes_after_it() {
        QTemporaryDir folder;
        const QString pdf = write_pdf(folder.path(), "spec.pdf", 1);
        const QDir review_folder(folder.filePath("Review and Response"));
        const auto locks = [&] {
            return review_folder.entryList({".spec_NoRef.json.*.lock"}, QDir::Files | QDir::Hidden).size();
        };
        {
            PDFViewer alone;
            alone.show();
            QVERIFY(!alone.windowHandle()->isExposed());
            QVERIFY(alone.load_pdf(pdf));
            QCOMPARE(locks(), 0);
            QVERIFY(QTest::qWaitForWindowExposed(&alone));
            QTRY_COMPARE(locks(), 1);
        }
        QCOMPARE(locks(), 0);

        PDFViewer anna;
        QVERIFY(anna.load_pdf(pdf));
        place_point(anna, 0, {100, 100}, "anna's");
        PDFViewer bert;
        bert.show();
        QVERIFY(bert.load_pdf(pdf));
        QCOMPARE(locks(), 1);
        {
            // Were the click let through, its dialog is answered, and the point counted below.
            ModalDriver driver;
            SeenDialog seen;
            answer_comment_dialog(driver, seen, DialogAnswer::Save, "bert's", QString());
            bert.review().click_on_page(0, QString(), 0.5, 0.5);
            QVERIFY(!seen.opened);
        }
        QVERIFY(bert.review().choosing_presence());
        QCOMPARE(ids_in(bert.review().session().store().json()), QStringList{"1.1"});
        QVERIFY(QTest::qWaitForWindowExposed(&bert));
        QTest::qWait(50);
        QCOMPARE(locks(), 2);
        QVERIFY(!bert.presence_bar()->isHidden());
    }

    // A lock that has not been refreshed for long is stale: the bar offers to take it over, which
    // removes it; a lock of a process of this computer that is gone is removed without a word.
    void stale_locks_are_taken_over() {
        QTemporaryDir folder;
        const QString pdf = write_pdf(folder.path(), "spec.pdf", 1);
        const QString review = folder.filePath("Review and Response");
        QVERIFY(QDir().mkpath(review));
        QProcess gone;
        gone.start("/bin/true");
        QVERIFY(gone.waitForStarted());
        const qint64 gone_pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QString dead = QDir(review).filePath(".spec_NoRef.json.aaaaaaaaaaaa.lock");
        write_bytes(dead,
                    QString(R"({"user": "Carl", "host": "%1", "pid": %2, "since": "2026-12-17T08:00:00Z",
                                     "refreshed": "2026-12-17T08:00:00Z"})")
                        .arg(local_host_name())
                        .arg(gone_pid)
                        .toUtf8());
        const QString idle = QDir(review).filePath(".spec_NoRef.json.bbbbbbbbbbbb.lock");
        write_bytes(idle, R"({"user": "Dora", "host": "ws-99", "pid": 1, "since": "2026-12-17T08:00:00Z",
                              "refreshed": "2026-12-17T08:00:00Z"})");
        QFile file(idle);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();

        PDFViewer viewer;
        QVERIFY(viewer.load_pdf(pdf));
        QVERIFY(!QFile::exists(dead));
        QVERIFY2(viewer.presence_bar()->text().contains("Dora (host ws-99)") &&
                     viewer.presence_bar()->text().contains("stale"),
                 qPrintable(viewer.presence_bar()->text()));
        // A stale lock alone asks for nothing: the review goes on.
        QVERIFY(!viewer.review().read_only());
        for (QPushButton* button : viewer.presence_bar()->findChildren<QPushButton*>())
            if (button->text() == "Take over") button->click();
        QTRY_VERIFY(!QFile::exists(idle));
        QVERIFY(viewer.presence_bar()->isHidden());
    }

    // Thousands of colleagues' locks with names of 60 KB beside the comment file: the document opens
    // and the bar names a few and counts the rest.
    void thousands_of_locks_leave_the_bar_short() {
        QTemporaryDir folder;
        const QString pdf = write_pdf(folder.path(), "spec.pdf", 1);
        const QString review = folder.filePath("Review and Response");
        QVERIFY(QDir().mkpath(review));
        const QString big = folder.filePath("big.lock");
        write_bytes(big, QString(R"({"user": "%1", "host": "ws-99", "pid": 1, "since": "2026-12-17T08:00:00Z",
                                     "refreshed": "2026-12-17T08:00:00Z"})")
                             .arg(QString(60 * 1024, u'A'))
                             .toUtf8());
        for (int i = 0; i < 5000; ++i) {
            const QString lock =
                QDir(review).filePath(QString(".spec_NoRef.json.%1.lock").arg(i, 12, 16, QChar(u'0')));
            QVERIFY(::link(QFile::encodeName(big).constData(), QFile::encodeName(lock).constData()) == 0);
        }
        QVERIFY(QFile::link(big, QDir(review).filePath(".spec_NoRef.json.ffffffffffff.lock")));

        PDFViewer viewer;
        QVERIFY(viewer.load_pdf(pdf));
        const QString text = viewer.presence_bar()->text();
        QVERIFY(!viewer.presence_bar()->isHidden());
        QVERIFY2(text.size() < 300 && text.contains("others have this document open"),
                 qPrintable(text.left(300)));
    }
};

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--peer") return run_peer(argc, argv);
    QApplication app(argc, argv);
    TwoReviewersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "two_reviewers_test.moc"
