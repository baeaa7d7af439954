// What the main window does to keep the points safe on disk and to say where they stand: the save
// dialog, the question before points are replaced, the warning bar's actions and the watch on the
// comment file.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMessageBox>

#include "app/crash_hook.h"
#include "app/debug_log.h"
#include "app/main_window.h"
#include "files/status_output.h"
#include "pdf/document.h"
#include "review/comment_file.h"
#include "review/save_warning_bar.h"

namespace tallimar {

namespace {

QString message_of(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

QString PDFViewer::comment_file_path() {
    if (!chosen_comment_file.isEmpty()) return chosen_comment_file;
    return get_save_directory_and_name(comment_file_extension);
}

QString PDFViewer::save_comments_through_dialog() {
    if (!doc) {
        print_status("No open PDF-file to save the comment-file.");
        return QString();
    }
    const QString proposed = get_save_directory_and_name(comment_file_extension);
    const QString path = QFileDialog::getSaveFileName(this, "Save as", proposed, json_file_filter);
    if (path.isEmpty()) return QString();
    try {
        write_comment_file(comments_db, path);
    } catch (const std::exception& error) {
        DebugLog::write(LogLevel::Error, QStringLiteral("Saving the comments failed: ") + message_of(error));
        QMessageBox::critical(this, "Saving error",
                              QStringLiteral("The comments could not be saved:\n") + message_of(error));
        return QString();
    }
    print_status(QStringLiteral("Comments saved to: %1").arg(path));
    set_save_state({SaveState::Kind::Saved, path, QString(), QTime::currentTime()});
    return path;
}

bool PDFViewer::confirm_unsaved_points() {
    if (!doc || !comments_db.has_unsaved_changes()) return true;
    QMessageBox question(QMessageBox::Warning, "Unsaved points",
                         "Some points are not saved in a comment file.",
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setInformativeText("Do you want to save them before you go on?");
    question.setDefaultButton(QMessageBox::Save);
    const int answer = question.exec();
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    return !save_comments_through_dialog().isEmpty();
}

void PDFViewer::set_save_state(SaveState state) { review_session.set_save_state(std::move(state)); }

void PDFViewer::check_comment_file() {
    if (!doc) return;
    const QString path = comment_file_path();
    watch_comment_file(path);
    // Said when the document opens, not at the first click that fails.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!QFileInfo(folder).isDir()) {
        const QString why =
            chosen_comment_file.isEmpty() && !review_folder_error.isEmpty()
                ? QStringLiteral("the folder %1 cannot be made (%2)").arg(folder, review_folder_error)
                : QStringLiteral("%1 is not a folder").arg(folder);
        set_save_state({SaveState::Kind::WriteFailed, path, why, QTime::currentTime()});
        return;
    }
    if (const std::optional<Refusal> refusal = refusal_to_replace(comments_db, path))
        set_save_state(
            {refusal->kind == Refusal::Kind::Vanished ? SaveState::Kind::Missing : SaveState::Kind::Refused,
             path, refusal->message, QTime::currentTime()});
}

void PDFViewer::save_comments_elsewhere() {
    const QString path = save_comments_through_dialog();
    if (path.isEmpty()) return;
    // The file the user chose takes every later click, so the points stay safe.
    chosen_comment_file = path;
    watch_comment_file(path);
}

void PDFViewer::reload_comment_file() {
    if (!doc || !confirm_unsaved_points()) return;
    const QString path = comment_file_path();
    if (read_comments_into_store(path)) return;
    check_comment_file();
}

void PDFViewer::replace_comment_file_on_disk() {
    if (!doc) return;
    const QString path = comment_file_path();
    QMessageBox question(QMessageBox::Warning, "Replace the file on disk",
                         QStringLiteral("Replace %1 with the points shown here?").arg(path),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setInformativeText("What that file holds now will be lost.");
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() == QMessageBox::Yes)
        write_comment_file_now(WriteMode::Replace);
    else
        check_comment_file();
}

void PDFViewer::save_comment_file_again() {
    if (doc) write_comment_file_now(WriteMode::MakeAgain);
}

void PDFViewer::watch_comment_file(const QString& path) {
    if (!comment_file_watcher) {
        comment_file_watcher = new QFileSystemWatcher(this);
        connect(comment_file_watcher, &QFileSystemWatcher::fileChanged, this,
                [this] { run_guarded([this] { comment_file_touched(); }); });
        connect(comment_file_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this] { run_guarded([this] { comment_file_touched(); }); });
    }
    if (path != watched_comment_file) {
        const QStringList old = comment_file_watcher->files() + comment_file_watcher->directories();
        if (!old.isEmpty()) comment_file_watcher->removePaths(old);
        watched_comment_file = path;
    }
    if (path.isEmpty()) return;
    // A replace by rename drops the watch on the file itself; the folder's watch sees the new file,
    // which is then watched again.
    const QFileInfo info(path);
    if (!comment_file_watcher->directories().contains(info.absolutePath()))
        comment_file_watcher->addPath(info.absolutePath());
    if (info.isFile() && !comment_file_watcher->files().contains(path)) comment_file_watcher->addPath(path);
}

void PDFViewer::comment_file_touched() {
    if (!doc || watched_comment_file.isEmpty()) return;
    const QString path = watched_comment_file;
    watch_comment_file(path);
    if (save_state.needs_warning() && save_state.file == path) return;  // already said
    const std::optional<Refusal> refusal = refusal_to_replace(comments_db, path);
    if (!refusal) return;
    // The points shown here are no longer what the file holds, or are held nowhere on disk.
    comments_db.mark_unsaved();
    set_save_state({refusal->kind == Refusal::Kind::Vanished ? SaveState::Kind::Missing
                                                             : SaveState::Kind::ChangedOutside,
                    path, refusal->message, QTime::currentTime()});
}

}  // namespace tallimar
