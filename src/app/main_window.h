#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "base/crash_hook.h"
#include "project/project_info.h"
#include "review/comment_store.h"
#include "review/review_commands.h"
#include "review/review_session.h"
#include "review/save_state.h"
#include "review/unsaved_points.h"
#include "view/geometry.h"
#include "view/page_column.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace tallimar {

namespace pdf {
class Document;
class OpeningAhead;
class PageRecording;
}  // namespace pdf
class ChangesList;
class ClickableLabel;
class FindBar;
class PointsPanel;
class ProjectOverviewWindow;
class ProjectSearch;
class EarlierAnswers;
class ScanRecognition;
struct SearchHit;
class SaveWarningBar;
class NoticeBar;
struct RevisionChanges;
struct ReportContext;

// The one main window. It builds the window, wires the parts (the page column, the review commands,
// the reports on their context) and keeps the commands under their names, each forwarding to the
// part that carries it out. Tests reach state through the parts' own interfaces.
class PDFViewer : public QMainWindow {
    Q_OBJECT

public:
    PDFViewer();
    ~PDFViewer() override;

    // The open document, null when none is.
    pdf::Document* doc() const { return doc_.get(); }
    // The project: its folder (empty when none is started) and its record.
    const QString& project_path() const { return project_path_; }
    const ProjectInfo& project_info() const { return project_info_; }
    // The window's project becomes this folder and record (the status bar follows); nothing is
    // written.
    void set_project(const QString& folder, const ProjectInfo& info);
    // The document named on the command line, opened and its first page drawn while the window was
    // being built; taken by the first load_pdf.
    void open_ahead(std::unique_ptr<pdf::OpeningAhead> ahead);

    // The window's own widgets.
    QLabel* lbl_app_title() const { return lbl_app_title_; }
    QLabel* lbl_filename() const { return lbl_filename_; }
    QLabel* lbl_project() const { return lbl_project_; }
    // Beside it, while the open document lies outside the project folder: that its points are kept
    // beside it, not in the project. Hidden otherwise.
    QLabel* lbl_outside_project() const { return lbl_outside_project_; }
    QLabel* lbl_save_status() const { return lbl_save_status_; }
    QLabel* lbl_status_counts() const { return lbl_status_counts_; }
    // "Reviewer: Anna Berg"; a click changes the name.
    QPushButton* btn_reviewer() const { return btn_reviewer_; }
    PointsPanel* points_panel() const { return points_panel_; }
    SaveWarningBar* save_warning_bar() const { return save_warning_bar_; }
    // Who else has the document open, with the answers to it; what a merge brought in.
    NoticeBar* presence_bar() const { return presence_bar_; }
    NoticeBar* merge_bar() const { return merge_bar_; }
    FindBar* find_bar() const { return find_bar_; }
    // The pages of the open document, the page list, zoom, rotation and the find hits.
    PageColumn& page_column() const { return *column_; }
    // The open document's points: their session (store, save state, history) and their commands.
    ReviewCommands& review() const { return *review_; }

    // Application shell (src/app).
    void setup_menus();
    void init_ui();
    void toggle_fullscreen();
    void show_help();

    // Document view (src/view).
    // Asks first when points are unsaved; a file that fails to open is reported in a box. False
    // when the document was not opened.
    bool load_pdf(const QString& file_path = QString());
    // Sizes the canvases for the view and builds the column for a new document (see PageColumn).
    void render_all_pages();
    void jump_to_page(int index);
    void zoom_in();
    void zoom_out();
    // Back to a zoom of 1.0.
    void zoom_reset();
    // The page's top at the top of the view; an index beyond the pages takes the nearest page.
    void show_page(int index);
    void fit_to_width();
    void refresh_view();
    void rotate_all();
    // Find in the document (see view/find_commands.h).
    void show_find_bar();
    void find_text(const QString& needle);
    void find_next();
    void find_previous();
    void close_find_bar();

    // The points: clicks and drags are turned into places on the page here; the rest is carried
    // out by the review commands (see review/review_commands.h, which says what each does).
    QString get_save_directory_and_name(const QString& extension);
    void save_comments();
    void auto_save_comments();
    void load_comments(bool silent = false);
    bool read_comments_into_store(const QString& path);
    void recalculate_points(int page_index, ClickableLabel* label);
    void replace_all_dots();
    void undo_change();
    void redo_change();
    void handle_pdf_click(QPoint pos, int page_index);
    void show_point(int page_index, const QString& id);
    void move_dot(const QString& id, QPoint pos, int page_index);
    void open_point(int page_index, const QString& id);
    void delete_point(int page_index, const QString& id);
    // The keyboard's point commands: a new point at the centre of the view (as a click there
    // makes it), and the point last selected in the panel moved by a small step (dx, dy in steps)
    // or deleted after asking. Each is one step of the history.
    void place_point_at_view_centre();
    void nudge_selected_point(int dx, int dy);
    void delete_selected_point();
    std::tuple<QString, QString, bool> ask_for_large_comment(const QString& internal, const QString& response,
                                                             const QString& title, const QString& point_id,
                                                             const QString& file_name, int page_number);

    QString comment_file_path();
    QString save_comments_through_dialog();
    bool confirm_unsaved_points();
    UnsavedPoints points_not_on_disk();
    void set_save_state(SaveState state);
    void check_comment_file();
    void save_comments_elsewhere();
    void reload_comment_file();
    void replace_comment_file_on_disk();
    void save_comment_file_again();
    void open_other_comment_file();
    void start_new_comment_file();
    void comment_file_touched();

    // Project (the window's own project; the setup dialog and the project files are in src/project).
    void open_project_setup();
    // A document of the setup dialog's list. Given the dialog's folder and reference, the document's
    // comment file is that folder's, whatever the window's project is until the dialog is accepted.
    void load_pdf_from_list(const QString& file_path, const QString& list_folder = QString(),
                            const QString& list_ref = QString());
    // A document in a project folder (one with a project record) takes that project, as a first
    // "Start Project" would; other documents keep the window's project.
    void take_project_of(const QString& document_path);
    // The status bar's project line; the project's search index starts (again) shortly after.
    void show_project();
    // The status bar's word on whether the project holds the open document.
    void show_document_place();
    // The pages without text of the open document are recognized for find in it, unless the
    // project's index recognizes them.
    void recognize_scanned_pages();
    void start_scan_recognition();
    // How long a document outside the project is open before its pages without text are recognized.
    static constexpr int scan_recognition_delay_ms = 1500;
    // A find that found nothing looks again once its search has ended, as recognized words come.
    void find_again_in_recognized_pages();
    bool find_again_pending_ = false;

    // Reports and exports, carried out by src/reports on the window's report context.
    void export_pdf_dialog();
    void generate_pdf_report(const QString& path);
    void generate_txt_report(const QString& path);
    void show_report_success_dialog(const QString& pdf_path, const QString& txt_path = QString());
    void generate_customer_report();
    void generate_customer_txt_report(const QString& path);
    void export_marked_pdf();
    // The points as standard PDF comments (a copy of the document, or XFDF), for the customer or
    // internal; the comment-resolution matrix over the project as a workbook or CSV.
    void export_commented_pdf();
    void export_comment_matrix();
    // The same three for the next round with the customer: the points not closed yet, with their
    // status and the customer's reply beside the response.
    void generate_next_round_report();
    void export_next_round_commented_pdf();
    void export_next_round_matrix();
    // What became of the points carried over from an earlier revision, as PDF and text.
    void export_carry_over_report();

    // The open document's review carried to a new revision of it, chosen in a dialog: the new
    // revision opens with the carried points and the changes from the old one (revision_commands.cpp).
    void carry_review_to_new_revision();
    // The customer's answers read back into the points' statuses, after a preview
    // (report_forwards.cpp); path empty: chosen in a dialog.
    void import_customer_answers(const QString& path = QString());
    // "Project overview": the project's documents with their points by status, kept up to date while
    // it is open (report_forwards.cpp).
    void show_project_overview();
    void refresh_project_overview();
    // The project's document register (register_commands.cpp): the open document's fingerprint noted
    // when it opens, an older revision marked superseded by the one its review was carried to, and a
    // superseded document taken back into the reports.
    void note_document_in_register(const QString& document_path);
    // Returns why the register could not be changed; empty when it was.
    QString mark_superseded(const QString& old_path, const QString& new_path);
    void include_in_reports_again(const QString& document_name);
    ProjectOverviewWindow* project_overview_window() const { return overview_; }
    void show_changes(const RevisionChanges& changes, const QString& previous_document);
    // A carried point not found in its revision: the next click on a page places it.
    void place_point_by_hand(int page_index, const QString& id);
    // The changes from the revision the open document's points were carried from, when that file is
    // still beside it.
    void compare_with_previous_revision();
    QString previous_revision_path() const;
    ChangesList* changes_list() const { return changes_list_; }
    // Who reviews in this window: the user's own name (see review/reviewer_name.h), named on the
    // points they make or change, on the open document's lock and on exported comments.
    QString reviewer_name() const { return reviewer_name_; }
    // Makes name (trimmed) the user's own name from the next change on, and the lock's at once;
    // a blank name is refused (false) and the name stays (reviewer_name_commands.cpp).
    bool set_reviewer_name(const QString& name);
    // "Your name…": the name changed through a small dialog.
    void change_reviewer_name();
    // The presence bar as the colleagues on the document and the window's answer stand (presence_bar.cpp).
    void show_presence();
    // "Search project…": every document's text and every point of the project, from an index kept on a
    // thread of its own once a project is started (search_forwards.cpp).
    void show_project_search();
    // A hit chosen there: its document opened at the hit's page with the words highlighted as find
    // in the document shows them, or the point shown.
    void open_search_hit(const QString& document, const SearchHit& hit);
    ProjectSearch& project_search() const { return *search_; }

signals:
    // A document was opened (its absolute path), whichever command opened it.
    void document_opened(const QString& path);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The point last selected in the points panel, for the keyboard's point commands.
    std::optional<std::pair<int, QString>> selected_point_;

    void leave_fullscreen();
    // A slot that runs the command, handing whatever escapes it to the crash hook.
    template <typename R, typename... Args>
    auto guarded(R (PDFViewer::*command)(Args...)) {
        return [this, command](Args... args) { run_guarded([&] { (this->*command)(args...); }); };
    }

    std::unique_ptr<pdf::Document> doc_;
    std::unique_ptr<pdf::OpeningAhead> opening_ahead_;
    QString project_path_;
    ProjectInfo project_info_ = ProjectInfo::empty_record();
    QString reviewer_name_;

    QWidget* central_widget_ = nullptr;
    QLabel* lbl_app_title_ = nullptr;
    QLabel* lbl_filename_ = nullptr;
    SaveWarningBar* save_warning_bar_ = nullptr;
    NoticeBar* presence_bar_ = nullptr;
    NoticeBar* merge_bar_ = nullptr;
    PointsPanel* points_panel_ = nullptr;
    ChangesList* changes_list_ = nullptr;
    ProjectOverviewWindow* overview_ = nullptr;
    QLabel* lbl_save_status_ = nullptr;
    QLabel* lbl_status_counts_ = nullptr;  // "14 points: 9 open, 3 accepted, 2 rejected"
    QLabel* lbl_project_ = nullptr;
    QLabel* lbl_outside_project_ = nullptr;
    QPushButton* btn_reviewer_ = nullptr;
    QLabel* lbl_index_ = nullptr;  // "Indexing project: page 312 of 1,450"
    ProjectSearch* search_ = nullptr;
    // The answers of the projects opened, offered by the comment dialog.
    EarlierAnswers* answers_ = nullptr;
    void index_project_answers();
    FindBar* find_bar_ = nullptr;
    std::unique_ptr<ScanRecognition> scan_recognition_;
    // What the report and export commands work on.
    ReportContext report_context();

    QMenu* view_menu = nullptr;
    QAction* open_pdf_entry = nullptr;
    QAction* save_comments_entry = nullptr;

    PageColumn* column_ = nullptr;
    ReviewCommands* const review_;
    // The review's state, as the report and project commands read it.
    ReviewSession& review_session;
    const CommentStore& comments_db;
    SaveState& save_state;
    // While a document of the setup dialog's list opens: the dialog's folder and reference.
    struct ListPlace {
        QString folder;
        QString internal_ref;
    };
    std::optional<ListPlace> opening_from_list;
};

}  // namespace tallimar
