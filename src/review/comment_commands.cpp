// The comment file commands of the main window and the handling of clicks on a page.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/main_window.h"
#include "base/debug_log.h"
#include "files/checked_file.h"
#include "files/status_output.h"
#include "pdf/document.h"
#include "review/comment_file.h"
#include "review/naming.h"
#include "view/geometry.h"
#include "view/page_column.h"

namespace tallimar {

namespace {

bool is_blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

QString PDFViewer::get_save_directory_and_name(const QString& extension) {
    if (!doc) return QString();
    const QString base = base_folder(project_path, doc->path());
    const ReviewFolder folder = ensure_review_folder(base);
    review_folder_error = folder.error;
    if (!folder.error.isEmpty())
        print_status(QStringLiteral("Could not create the directory: %1").arg(folder.error));
    // The name in the review folder even when that could not be made: the base folder itself is
    // never taken for a file, and saving there then fails with a reason the window shows.
    return review_file_path(base, doc->path(), project_info.field(key_internal_ref), extension);
}

void PDFViewer::save_comments() { save_comments_through_dialog(); }

void PDFViewer::auto_save_comments() {
    if (doc) write_comment_file_now(WriteMode::Automatic);
}

void PDFViewer::write_comment_file_now(WriteMode mode) {
    const QString path = comment_file_path();
    const QString base = base_folder(project_path, doc->path());
    watch_comment_file(path);
    const auto fail = [&](SaveState::Kind kind, const QString& why) {
        print_status(QStringLiteral("Auto-save failed: %1").arg(why));
        DebugLog::write(LogLevel::Warning, QStringLiteral("Auto-save failed: %1").arg(why));
        set_save_state({kind, path, why, QTime::currentTime()});
    };
    try {
        if (mode == WriteMode::Automatic && !other_reference_files.isEmpty()) {
            // The user has not said yet which file the points go to.
            SaveState state = save_state;
            state.at = QTime::currentTime();
            return set_save_state(std::move(state));
        }
        if (mode != WriteMode::Replace) {
            const std::optional<Refusal> refusal = refusal_to_replace(comments_db, path, base);
            if (refusal && !(refusal->kind == Refusal::Kind::Vanished && mode == WriteMode::MakeAgain))
                return fail(refusal->kind == Refusal::Kind::Vanished     ? SaveState::Kind::Missing
                            : refusal->kind == Refusal::Kind::UnsafeFile ? SaveState::Kind::WriteFailed
                                                                         : SaveState::Kind::Refused,
                            refusal->message);
        }
        write_comment_file(comments_db, path);
    } catch (const std::exception& error) {
        return fail(SaveState::Kind::WriteFailed, error_text_in(error, base));
    }
    print_status(QStringLiteral("Auto-save successful: %1").arg(path));
    set_save_state({SaveState::Kind::Saved, path, QString(), QTime::currentTime()});
}

void PDFViewer::load_comments(bool silent) {
    if (!doc) {
        if (!silent) QMessageBox::warning(this, "Note", "First open a PDF document before loading comments.");
        return;
    }
    if (!confirm_unsaved_points()) return;
    QString path = comment_file_path();
    // A dangling link is no missing file: reading it says why it is refused.
    if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())) {
        if (silent) return;
        QMessageBox question(QMessageBox::NoIcon, "File not found",
                             "No comment-file found for this document.", QMessageBox::Yes | QMessageBox::No,
                             this);
        question.setInformativeText("Do you want to search for a file manually?");
        if (question.exec() != QMessageBox::Yes) return;
        path = QFileDialog::getOpenFileName(this, "Open Comment file", project_path, json_file_filter);
        if (path.isEmpty()) return;
    }
    read_comments_into_store(path);
}

bool PDFViewer::read_comments_into_store(const QString& path) {
    // Everything is read and checked before the store or a dot changes, so a failure leaves both
    // exactly as they were.
    CommentStore loaded;
    FileStamp stamp;
    try {
        loaded.replace_content(read_comment_file(path, doc->page_count(), &stamp));
    } catch (const std::exception& error) {
        const auto* fault = dynamic_cast<const CommentFileError*>(&error);
        DebugLog::write(LogLevel::Error,
                        QStringLiteral("Loading %1 failed: %2")
                            .arg(path, QString::fromStdString(fault && !fault->detail().empty()
                                                                  ? fault->detail()
                                                                  : std::string(error.what()))));
        QMessageBox::critical(this, "Loading error",
                              QStringLiteral("Something went wrong while loading the file:\n%1")
                                  .arg(error_text_in(error, base_folder(project_path, doc->path()))));
        return false;
    }
    // The files read or written before stay remembered, so that none of them is replaced unread.
    CommentStore next = comments_db;
    next.replace_content(std::move(loaded.json()));
    next.remember_file(path, std::move(stamp));
    next.mark_saved();
    review_session.replace_store(std::move(next));
    print_status(QStringLiteral("Comments successfully loaded from: %1").arg(path));
    set_save_state({SaveState::Kind::Loaded, path, QString(), QTime::currentTime()});
    watch_comment_file(comment_file_path());
    return true;
}

void PDFViewer::handle_pdf_click(QPoint pos, int page_index) {
    if (!doc || page_index < 0 || page_index >= doc->page_count()) return;
    PageColumn& column = *column_;
    const QString hit = column.dot_at(page_index, pos);
    const PageSize size = column.real_size_of(page_index);
    const PagePoint on_page = canvas_to_page(pos, size, column.view());
    const double norm_x = on_page.x / size.width;
    const double norm_y = on_page.y / size.height;

    comments_db.page_object(page_index);  // the page gets its object even when nothing is stored
    if (!hit.isEmpty()) {
        edit_point_in_dialog(page_index, hit, norm_x, norm_y);
    } else {
        const QString id = comments_db.next_point_id(page_index);
        const auto [internal, response, saved] =
            ask_for_large_comment(QString(), QString(), QStringLiteral("New point: %1").arg(id), id,
                                  QFileInfo(doc->path()).fileName(), page_index + 1);
        if (saved && !(is_blank(internal) && is_blank(response)))
            review_session.add_point(page_index, id, internal, response, norm_x, norm_y);
    }
    auto_save_comments();
}

void PDFViewer::edit_point_in_dialog(int page_index, const QString& id, double norm_x, double norm_y) {
    const Json* points = comments_db.page(page_index);
    const std::string key = id.toStdString();
    const Json* record = points && points->contains(key) ? &points->at(key) : nullptr;
    const auto [internal, response, saved] = ask_for_large_comment(
        record ? CommentStore::internal(*record) : QString(),
        record ? CommentStore::response(*record) : QString(), QStringLiteral("Bewerken: %1").arg(id), id,
        QFileInfo(doc->path()).fileName(), page_index + 1);
    if (!saved) return;
    if (is_blank(internal) && is_blank(response))
        review_session.remove_point(page_index, id);
    else
        review_session.edit_point(page_index, id, internal, response, norm_x, norm_y);
}

void PDFViewer::move_dot(const QString& id, QPoint pos, int page_index) {
    if (!doc) return;
    const PageSize size = column_->real_size_of(page_index);
    const PagePoint on_page = canvas_to_page(pos, size, column_->view());
    review_session.move_point(page_index, id, on_page.x / size.width, on_page.y / size.height);
    auto_save_comments();
}

void PDFViewer::show_point(int page_index, const QString& id) { column_->show_dot(page_index, id); }

void PDFViewer::open_point(int page_index, const QString& id) {
    const Json* points = comments_db.page(page_index);
    if (!doc || !points || !points->contains(id.toStdString())) return;
    const Json& record = points->at(id.toStdString());
    edit_point_in_dialog(page_index, id, CommentStore::norm_x(record), CommentStore::norm_y(record));
    auto_save_comments();
}

void PDFViewer::delete_point(int page_index, const QString& id) {
    const Json* points = comments_db.page(page_index);
    if (!doc || !points || !points->contains(id.toStdString())) return;
    if (QMessageBox::question(this, "Delete point", QStringLiteral("Delete point %1 and its texts?").arg(id),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    review_session.remove_point(page_index, id);
    auto_save_comments();
}

}  // namespace tallimar
