// The one path to the comment file, without a window: the save lock, read-only, the record of
// deletions beside the file, and what the bar is told after a merge.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "files/checked_file.h"
#include "files/json_text.h"
#include "review/comment_file.h"
#include "review/comment_saving.h"
#include "review/deleted_points.h"
#include "review/point_key.h"
#include "review/review_session.h"
#include "review/saving_lock.h"

using namespace tallimar;

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SaveRequest request_for(const QString& path, const QString& reviewer) {
    SaveRequest request;
    request.path = path;
    request.page_count = 2;
    request.document_file_name = "spec.pdf";
    request.reviewer = reviewer;
    return request;
}

QStringList ids_in(const Json& store) {
    QStringList ids;
    for (const auto& [page, points] : store.items())
        for (const auto& [id, record] : points.items()) ids << QString::fromStdString(id);
    return ids;
}

}  // namespace

class CommentSavingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;

private slots:
    void init() {
        path_ = dir_.filePath("spec_NoRef.json");
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir_.filePath(name));
    }

    // While another program holds the save lock, nothing is written, whatever the mode: the window
    // tries again later.
    void a_save_waits_for_the_lock_of_another() {
        ReviewSession session;
        session.replace_store(CommentStore::with_empty_pages(2));
        session.add_point(0, "1.1", "a", "b", 0.5, 0.5);
        {
            SavingLock other(path_);
            QVERIFY(other.held());
            for (const SaveMode mode : {SaveMode::Automatic, SaveMode::MakeAgain, SaveMode::Replace}) {
                SaveRequest request = request_for(path_, "Anna");
                request.mode = mode;
                QCOMPARE(int(save_points(session, request, nullptr).kind), int(SaveOutcome::Kind::Busy));
                QVERIFY(!QFile::exists(path_));
            }
        }
        QCOMPARE(int(save_points(session, request_for(path_, "Anna"), nullptr).kind),
                 int(SaveOutcome::Kind::Saved));
        QCOMPARE(ids_in(read_json_text(read_all(path_).toStdString())), QStringList{"1.1"});
    }

    // A reader writes nothing: not the file, not the record of deletions.
    void read_only_writes_nothing() {
        ReviewSession session;
        session.replace_store(CommentStore::with_empty_pages(2));
        session.add_point(0, "1.1", "a", "b", 0.5, 0.5);
        SaveRequest request = request_for(path_, "Anna");
        request.read_only = true;
        QCOMPARE(int(save_points(session, request, nullptr).kind), int(SaveOutcome::Kind::ReadOnly));
        QVERIFY(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A deletion is noted beside the file with who made it before the file lacks the point; the
    // point written again (an undo) is taken out of the note.
    void deletions_are_recorded_and_undone() {
        ReviewSession session;
        session.replace_store(CommentStore::with_empty_pages(2));
        session.add_point(1, "2.1", "a", "b", 0.5, 0.5);
        session.add_point(1, "2.2", "c", "d", 0.5, 0.5);
        QCOMPARE(int(save_points(session, request_for(path_, "Anna"), nullptr).kind),
                 int(SaveOutcome::Kind::Saved));
        const std::string key = point_key_text(session.store().page(1)->at("2.1"));
        session.remove_point(1, "2.1");
        QCOMPARE(int(save_points(session, request_for(path_, "Anna"), nullptr).kind),
                 int(SaveOutcome::Kind::Saved));
        DeletedPoints deleted = read_deleted_points(path_);
        QCOMPARE(deleted.size(), std::size_t(1));
        QCOMPARE(deleted.at(key).by, QString("Anna"));
        QCOMPARE(deleted.at(key).id, std::string("2.1"));
        QCOMPARE(deleted.at(key).page_key, std::string("1"));
        session.undo();
        QCOMPARE(int(save_points(session, request_for(path_, "Anna"), nullptr).kind),
                 int(SaveOutcome::Kind::Saved));
        QVERIFY(read_deleted_points(path_).empty());
        QVERIFY(!QFile::exists(deleted_points_path(path_)));
        QCOMPARE(ids_in(read_json_text(read_all(path_).toStdString())), QStringList({"2.1", "2.2"}));
    }

    // A store whose file would be too large to be read again is not written at all, not even the
    // record of its deletions: the file keeps what it held and loads with every point, and the
    // next save after the text is shortened writes again.
    void a_file_too_large_to_read_again_is_not_written() {
        ReviewSession session;
        session.replace_store(CommentStore::with_empty_pages(2));
        session.add_point(0, "1.1", "a", "b", 0.5, 0.5);
        session.add_point(0, "1.2", "c", "d", 0.5, 0.5);
        QCOMPARE(int(save_points(session, request_for(path_, "Anna"), nullptr).kind),
                 int(SaveOutcome::Kind::Saved));
        const QByteArray before = read_all(path_);
        session.remove_point(0, "1.2");
        // Quotes and backslashes take two bytes each in the file.
        const QString huge(int(read_size_limit / 2 + 1), u'"');
        session.edit_point(0, "1.1", "a", huge, 0.5, 0.5);
        const SaveOutcome outcome = save_points(session, request_for(path_, "Anna"), nullptr);
        QCOMPARE(int(outcome.kind), int(SaveOutcome::Kind::Failed));
        QVERIFY2(outcome.message.contains("64 MB"), qPrintable(outcome.message));
        QVERIFY(read_all(path_) == before);
        QVERIFY(!QFile::exists(deleted_points_path(path_)));
        QVERIFY(session.store().has_unsaved_changes());
        QCOMPARE(ids_in(load_comment_file(path_, 2).json()), QStringList({"1.1", "1.2"}));

        session.edit_point(0, "1.1", "a", "short again", 0.5, 0.5);
        QCOMPARE(int(save_points(session, request_for(path_, "Anna"), nullptr).kind),
                 int(SaveOutcome::Kind::Saved));
        QCOMPARE(ids_in(load_comment_file(path_, 2).json()), QStringList{"1.1"});
    }

    // What a merge tells this window's reviewer: a colleague's deletion by name, and a point whose
    // texts he had written last that a colleague replaced.
    void the_merge_note_names_deletions_and_replaced_texts() {
        const Json base = read_json_text(R"({"0": {"1.1": {"internal": "mine", "response": "", "key": "k1",
            "edited_by": "Anna", "edited_at": "2027-01-04T10:00:00Z"}, "1.2": {"internal": "x", "key": "k2"}}})");
        const Json theirs =
            read_json_text(R"({"0": {"1.1": {"internal": "theirs", "response": "", "key": "k1",
            "edited_by": "Bert", "edited_at": "2027-01-04T11:00:00Z"}}})");
        DeletedPoints deleted;
        deleted["k2"] = {"0", "1.2", "Bert", {}};
        const MergeOutcome outcome = merge_comment_stores(base, theirs, base, "spec.pdf", deleted);
        QCOMPARE(
            merge_note(outcome, base, theirs, "spec_NoRef.json", "Anna"),
            QString(
                "1 point from Bert merged. Bert replaced your texts of point 1.1. Bert deleted point 1.2."));
    }
};

QTEST_GUILESS_MAIN(CommentSavingTest)
#include "comment_saving_test.moc"
