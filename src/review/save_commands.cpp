// What the main window does to keep the points safe on disk and to say where they stand: the save
// dialog, the question before points are replaced, the warning bar's actions and the watch on the
// comment file.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "files/checked_file.h"
#include "files/status_output.h"
#include "pdf/document.h"
#include "review/comment_file.h"
#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/naming.h"
#include "review/review_commands.h"
#include "review/save_warning_bar.h"

namespace tallimar {

namespace {

// How often the comment file is looked at besides what the file watcher reports.
constexpr std::chrono::seconds comment_file_poll_interval{3};

// The comment files of the document under references other than the one of expected, in the
// review folder of expected; the documents of the base folder claim theirs.
QStringList other_comment_files_of(const QString& document_path, const QString& base,
                                   const QString& expected) {
    const QDir review_folder = QFileInfo(expected).absoluteDir();
    if (!review_folder.exists()) return {};
    QStringList documents;
    for (const QString& name :
         QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        const QString lower = name.toLower();
        if (lower.endsWith(".pdf") || lower.endsWith(".docx") || lower.endsWith(".txt")) documents << name;
    }
    // A document outside the base folder has its case twins and namesakes in its own folder.
    for (const QString& twin : review_name_neighbours_of(document_path))
        if (!documents.contains(twin)) documents << twin;
    // Every file, sorted out by name below: a name filter here would compile a pattern while a
    // document opens.
    const QStringList files = review_folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return comment_files_of_other_references(QFileInfo(document_path).fileName(), documents, files,
                                             QFileInfo(expected).fileName());
}

}  // namespace

// A link or special file can never be written, whatever the user answers: the bar offers another
// file, like a failed write.
SaveState::Kind ReviewCommands::shown_save_kind(Refusal::Kind refusal, SaveState::Kind otherwise) {
    switch (refusal) {
        case Refusal::Kind::Vanished:
            return SaveState::Kind::Missing;
        case Refusal::Kind::UnsafeFile:
            return SaveState::Kind::WriteFailed;
        case Refusal::Kind::NotLoaded:
        case Refusal::Kind::ChangedOnDisk:
            break;
    }
    return otherwise;
}

QString ReviewCommands::comment_file_path() {
    if (!chosen_comment_file_.isEmpty()) return chosen_comment_file_;
    return get_save_directory_and_name(comment_file_extension);
}

QString ReviewCommands::save_comments_through_dialog() {
    if (!has_document()) {
        print_status("No open PDF-file to save the comment-file.");
        return QString();
    }
    const QString proposed = get_save_directory_and_name(comment_file_extension);
    const QString path = QFileDialog::getSaveFileName(parent_, "Save as", proposed, json_file_filter);
    if (path.isEmpty()) return QString();
    // The document's own comment file, or one this window read or wrote, may hold what a colleague
    // saved a moment ago: it is saved as the automatic save does, under the lock and merged. Any
    // other file was confirmed by the dialog and is replaced.
    const bool known_file =
        QFileInfo(path).absoluteFilePath() == QFileInfo(comment_file_path()).absoluteFilePath() ||
        session_.store().remembered_file(path);
    if (known_file && read_only()) {
        QMessageBox::information(parent_, "Save as",
                                 QStringLiteral("This document is open read-only: %1 was not changed.")
                                     .arg(QFileInfo(path).fileName()));
        return QString();
    }
    if (saving_ || busy_) return QString();
    const SaveOutcome outcome =
        save_through_path(path, known_file ? WriteMode::MakeAgain : WriteMode::Replace);
    switch (outcome.kind) {
        case SaveOutcome::Kind::Saved:
            break;
        case SaveOutcome::Kind::Busy:
        case SaveOutcome::Kind::Unreadable:
            QMessageBox::warning(
                parent_, "Saving error",
                QStringLiteral("The comments could not be saved yet: another Tallimar is saving "
                               "%1. Try again in a moment.")
                    .arg(QFileInfo(path).fileName()));
            return QString();
        case SaveOutcome::Kind::ReadOnly:
        case SaveOutcome::Kind::Refused:
        case SaveOutcome::Kind::Failed:
            DebugLog::write(LogLevel::Error,
                            QStringLiteral("Saving the comments failed: ") + outcome.message);
            QMessageBox::critical(parent_, "Saving error",
                                  QStringLiteral("The comments could not be saved:\n") + outcome.message);
            return QString();
    }
    if (!outcome.note.isEmpty()) emit notice(outcome.note);
    print_status(QStringLiteral("Comments saved to: %1").arg(path));
    set_save_state({SaveState::Kind::Saved, path, QString(), QTime::currentTime()});
    return path;
}

bool ReviewCommands::confirm_unsaved_points() {
    if (!has_document() || !session_.store().has_unsaved_changes()) return true;
    QMessageBox question(QMessageBox::Warning, "Unsaved points",
                         "Some points are not saved in a comment file.",
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    question.setInformativeText("Do you want to save them before you go on?");
    question.setDefaultButton(QMessageBox::Save);
    const int answer = question.exec();
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    return !save_comments_through_dialog().isEmpty();
}

void ReviewCommands::set_save_state(SaveState state) { session_.set_save_state(std::move(state)); }

void ReviewCommands::check_comment_file() {
    if (!has_document()) return;
    const QString path = comment_file_path();
    watch_comment_file(path);
    other_reference_files_.clear();
    // Said when the document opens, not at the first click that fails.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!QFileInfo(folder).isDir()) {
        const QString why =
            chosen_comment_file_.isEmpty() && !review_folder_error_.isEmpty()
                ? QStringLiteral("the folder %1 cannot be made (%2)").arg(folder, review_folder_error_)
                : QStringLiteral("%1 is not a folder").arg(folder);
        set_save_state({SaveState::Kind::WriteFailed, path, why, QTime::currentTime()});
        return;
    }
    const QString base = base_folder(target().project_folder, target().document_path);
    // Said before anything else: no answer of the user makes such a file writable.
    if (const std::optional<Refusal> unsafe = unsafe_file_refusal(path, base)) {
        set_save_state({SaveState::Kind::WriteFailed, path, unsafe->message, QTime::currentTime()});
        return;
    }
    // A new file beside the document's files under other references only when the user says so.
    if (chosen_comment_file_.isEmpty() && !QFileInfo::exists(path)) {
        QString note;
        other_reference_files_ = comment_files_elsewhere(base, path, &note);
        if (!other_reference_files_.isEmpty()) {
            set_save_state(
                {SaveState::Kind::OtherFiles, path, note, QTime::currentTime(), other_reference_files_});
            return;
        }
    }
    started_without_file_ =
        !QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !session_.store().remembered_file(path);
    if (!presence_lock_ && !read_only_) {
        if (defer_presence_) {
            presence_pending_ = true;
            defer_presence_([guard = QPointer<ReviewCommands>(this)] {
                if (guard) run_guarded([&] { guard->settle_presence(); });
            });
        } else {
            announce_presence();
        }
    }
    if (const std::optional<Refusal> refusal = session_.refusal_to_replace(path, base))
        set_save_state({shown_save_kind(refusal->kind, SaveState::Kind::Refused), path, refusal->message,
                        QTime::currentTime()});
}

QStringList ReviewCommands::comment_files_elsewhere(const QString& base, const QString& expected,
                                                    QString* note) {
    const QStringList others = other_comment_files_of(target().document_path, base, expected);
    if (!others.isEmpty() || !find_earlier_comments_) return others;
    const std::optional<EarlierComments> earlier =
        find_earlier_comments_(target().document_path, QFileInfo(expected).absolutePath());
    if (!earlier) return others;
    *note = earlier->note;
    return {earlier->file_name};
}

void ReviewCommands::save_comments_elsewhere() {
    const QString path = save_comments_through_dialog();
    if (path.isEmpty()) return;
    // The file the user chose takes every later click, so the points stay safe.
    chosen_comment_file_ = path;
    watch_comment_file(path);
}

void ReviewCommands::reload_comment_file() {
    if (!has_document() || !confirm_unsaved_points()) return;
    const QString path = comment_file_path();
    if (read_comments_into_store(path)) return;
    check_comment_file();
}

void ReviewCommands::replace_comment_file_on_disk() {
    if (!has_document()) return;
    const QString path = comment_file_path();
    QMessageBox question(QMessageBox::Warning, "Replace the file on disk",
                         QStringLiteral("Replace %1 with the points shown here?").arg(path),
                         QMessageBox::Yes | QMessageBox::No, parent_);
    question.setInformativeText("What that file holds now will be lost.");
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() == QMessageBox::Yes)
        write_comment_file_now(WriteMode::Replace);
    else
        check_comment_file();
}

void ReviewCommands::open_other_comment_file() {
    if (!has_document() || other_reference_files_.isEmpty()) return;
    QString name = other_reference_files_.first();
    if (other_reference_files_.size() > 1) {
        bool chosen = false;
        name = QInputDialog::getItem(parent_, "Comment files of this document",
                                     "Open the points of:", other_reference_files_, 0, false, &chosen);
        if (!chosen) return;
    }
    const QString path =
        QDir::toNativeSeparators(QFileInfo(comment_file_path()).absoluteDir().filePath(name));
    // Points placed before the choice are not lost: they follow the file's own, numbered after them.
    const std::vector<PagePoints> placed = document_points(session_.store(), target().page_count);
    chosen_comment_file_ = path;
    if (!read_comments_into_store(path)) {
        chosen_comment_file_.clear();
        check_comment_file();
        return;
    }
    other_reference_files_.clear();
    const QString file_name = QFileInfo(target().document_path).fileName();
    for (const PagePoints& page : placed) {
        for (const DocumentPoint& point : page.points) {
            const QString id = session_.store().next_point_id(page.page_index);
            // The dialog's header line names the point: it follows the new id.
            QString response = point.response;
            const QString header = response_header(file_name, page.page_index + 1, point.id);
            if (const qsizetype at = response.indexOf(header);
                at >= 0 && response.left(at).trimmed().isEmpty())
                response.replace(at, header.size(), response_header(file_name, page.page_index + 1, id));
            session_.add_point(page.page_index, id, point.internal, response, point.norm_x, point.norm_y);
        }
    }
    if (placed.empty()) return;
    auto_save_comments();
}

void ReviewCommands::start_new_comment_file() {
    if (!has_document()) return;
    other_reference_files_.clear();
    if (session_.store().has_unsaved_changes())
        auto_save_comments();
    else
        set_save_state({});
}

UnsavedPoints ReviewCommands::points_not_on_disk() {
    Json on_disk = Json::object();
    try {
        on_disk = read_comment_file(comment_file_path(), target().page_count);
    } catch (const std::exception&) {
        // Nothing there, or nothing readable: no point is on disk.
    }
    return unsaved_points(session_.store().json(), on_disk);
}

void ReviewCommands::save_comment_file_again() {
    if (has_document()) write_comment_file_now(WriteMode::MakeAgain);
}

void ReviewCommands::watch_comment_file(const QString& path) {
    if (!comment_file_watcher_) {
        comment_file_watcher_ = new QFileSystemWatcher(this);
        connect(comment_file_watcher_, &QFileSystemWatcher::fileChanged, this,
                [this] { run_guarded([this] { comment_file_touched(); }); });
        connect(comment_file_watcher_, &QFileSystemWatcher::directoryChanged, this,
                [this] { run_guarded([this] { comment_file_touched(); }); });
    }
    if (path != watched_comment_file_) {
        const QStringList old = comment_file_watcher_->files() + comment_file_watcher_->directories();
        if (!old.isEmpty()) comment_file_watcher_->removePaths(old);
        watched_comment_file_ = path;
    }
    if (path.isEmpty()) return;
    // A replace by rename drops the watch on the file itself; the folder's watch sees the new file,
    // which is then watched again.
    const QFileInfo info(path);
    if (!comment_file_watcher_->directories().contains(info.absolutePath()))
        comment_file_watcher_->addPath(info.absolutePath());
    if (info.isFile() && !comment_file_watcher_->files().contains(path)) comment_file_watcher_->addPath(path);
    if (!comment_file_poll_) {
        comment_file_poll_ = new QTimer(this);
        comment_file_poll_->setInterval(comment_file_poll_interval);
        connect(comment_file_poll_, &QTimer::timeout, this,
                [this] { run_guarded([this] { comment_file_touched(); }); });
    }
    comment_file_poll_->start();
}

void ReviewCommands::comment_file_touched() {
    if (!has_document() || watched_comment_file_.isEmpty()) return;
    // Looked at again once the dialog in hand is answered: the save after it merges.
    if (busy_) return;
    const QString path = watched_comment_file_;
    watch_comment_file(path);
    if (presence_locks_changed()) look_at_presence();
    if (session_.save_state.needs_warning() && session_.save_state.file == path) return;  // already said
    const std::optional<Refusal> refusal =
        session_.refusal_to_replace(path, base_folder(target().project_folder, target().document_path));
    if (!refusal) return;
    // A colleague saved: their points are merged with these, through the one path to the file.
    if (refusal->kind == Refusal::Kind::ChangedOnDisk ||
        (refusal->kind == Refusal::Kind::NotLoaded && started_without_file_)) {
        if (saving_) return;
        show_save_outcome(path, save_through_path(path, WriteMode::Automatic),
                          SaveState::Kind::ChangedOutside);
        if (session_.save_state.kind == SaveState::Kind::ChangedOutside) session_.mark_unsaved();
        return;
    }
    // The points shown here are no longer what the file holds, or are held nowhere on disk.
    session_.mark_unsaved();
    set_save_state({shown_save_kind(refusal->kind, SaveState::Kind::ChangedOutside), path, refusal->message,
                    QTime::currentTime()});
}

}  // namespace tallimar
