#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>
#include <tuple>

#include "project/project_info.h"
#include "review/comment_store.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tallimar {

namespace pdf {
class Document;
}
class ClickableLabel;
class PageLoader;

// The one main window. It owns all application state; each command method is defined in the
// folder of its subsystem and stays thin.
class PDFViewer : public QMainWindow {
    Q_OBJECT

public:
    PDFViewer();
    ~PDFViewer() override;

    // State fields.
    std::unique_ptr<pdf::Document> doc;
    CommentStore comments_db;
    double zoom_level = 1.0;
    int rotation = 0;
    QString project_path;
    ProjectInfo project_info = ProjectInfo::empty_record();

    // Widget fields.
    QWidget* central_widget = nullptr;
    QLabel* lbl_app_title = nullptr;
    QLabel* lbl_filename = nullptr;
    QListWidget* page_list = nullptr;
    QScrollArea* scroll_area = nullptr;
    QWidget* page_container = nullptr;
    QVBoxLayout* page_layout = nullptr;

    // Application shell (src/app).
    void setup_menus();
    void init_ui();
    void toggle_fullscreen();
    void show_help();

    // Document view (src/view).
    void load_pdf(const QString& file_path = QString());
    void render_all_pages();
    void render_page_pixmap(ClickableLabel* label, int page_index);
    void jump_to_page(int index);
    void zoom_in();
    void zoom_out();
    void fit_to_width();
    void refresh_view();
    void rotate_all();

    // Review points (src/review).
    QString get_save_directory_and_name(const QString& extension);
    void save_comments();
    void auto_save_comments();
    void load_comments(bool silent = false);
    void recalculate_points(int page_index, ClickableLabel* label);
    void handle_pdf_click(QPoint pos, int page_index);
    std::tuple<QString, QString, bool> ask_for_large_comment(const QString& internal, const QString& response,
                                                             const QString& title, const QString& point_id,
                                                             const QString& file_name, int page_number);

    // Project (src/project).
    void open_project_setup();
    void load_pdf_from_list(const QString& file_path);

    // Reports and exports (src/reports).
    void export_pdf_dialog();
    void generate_pdf_report(const QString& path);
    void generate_txt_report(const QString& path);
    void show_report_success_dialog(const QString& pdf_path, const QString& txt_path = QString());
    void generate_customer_report();
    void generate_customer_txt_report(const QString& path);
    void export_marked_pdf();

    // The page canvas at position i of the page column, or null.
    ClickableLabel* canvas_at(int index) const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void leave_fullscreen();

    // Renders canvases as they come into view (src/view); created with the first canvases.
    PageLoader* page_loader = nullptr;
};

}  // namespace tallimar
