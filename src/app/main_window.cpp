#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <limits>

#include "app/first_paint.h"
#include "app/paths.h"
#include "app/recent_files.h"
#include "base/crash_hook.h"
#include "pdf/document.h"
#include "pdf/opening_ahead.h"
#include "project/earlier_names.h"
#include "reports/compliance_commands.h"
#include "review/carried_point.h"
#include "review/notice_bar.h"
#include "review/point_status.h"
#include "review/points_panel.h"
#include "review/reviewer_name.h"
#include "review/reviewer_name_dialog.h"
#include "review/save_warning_bar.h"
#include "review/status_mark.h"
#include "revision/changes_list.h"
#include "search/earlier_answers.h"
#include "search/project_search.h"
#include "view/clickable_label.h"
#include "view/find_bar.h"
#include "view/find_commands.h"
#include "view/page_column.h"
#include "view/page_list_tips.h"
#include "view/scan_recognition.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

constexpr int start_width = 1200;
constexpr int start_height = 800;
constexpr int points_panel_width = 280;
constexpr int answers_reindex_delay_ms = 20000;  // after the last change of a point
// Whether the points panel is shown, kept between runs.
constexpr char points_panel_setting[] = "view/points_panel";

// The store's points of a page, as the page column places their dots; a carried point still waiting
// for its place has none.
std::vector<PageDot> dots_of_page(const CommentStore& store, int page_index) {
    // The result is empty when the store has no entry for the page. The id is the record's key in
    // the page's JSON object, and it comes back with a dropped dot so that the point can be found
    // again.
    std::vector<PageDot> dots;
    if (const Json* points = store.page(page_index))
        for (const auto& [id, record] : points->items())
            if (is_placed(record))
                dots.push_back({QString::fromStdString(id), CommentStore::norm_x(record),
                                CommentStore::norm_y(record), dot_mark(point_status(record))});
    return dots;
}

}  // namespace

PDFViewer::PDFViewer()
    : review_(new ReviewCommands(
          [this] {
              return ReviewTarget{doc_ ? doc_->path() : QString(), doc_ ? doc_->page_count() : 0,
                                  project_path_, project_info_.field(key_internal_ref), reviewer_name()};
          },
          this)),
      review_session(review_->session()),
      comments_db(review_session.store()),
      save_state(review_session.save_state) {
    setWindowTitle(QString("Tallimar --- version %1     by Vorn").arg(version));
    // Read once: the review commands ask for it at every step.
    reviewer_name_ = own_reviewer_name();
    setup_menus();
    init_ui();
    // The lock that tells colleagues this document is open is written once the window shows its
    // first page, of a document opened at start: writing it (a synced file, the folder's other
    // locks read) would hold that page up. Nothing is placed or saved before it is written.
    review_->set_presence_deferral(
        [this](std::function<void()> announce) { after_first_paint(this, std::move(announce)); });
    // A renamed document finds the points it left under its earlier name through the register.
    review_->set_earlier_comments_finder(
        [this](const QString& document_path,
               const QString& review_folder) -> std::optional<ReviewCommands::EarlierComments> {
            const std::optional<EarlierNameComments> found = comments_under_earlier_name(
                project_path_, document_path, review_folder, project_info_.field(key_internal_ref));
            if (!found) return std::nullopt;
            return ReviewCommands::EarlierComments{found->file_name, earlier_name_note(*found)};
        });
}

PDFViewer::~PDFViewer() {
    // The threads that draw and search the document's pages stop, and their answers are dropped,
    // before the document goes: left to Qt, they would go with the window's child objects, after
    // its members, the document among them.
    column_->let_go_of_document();
    scan_recognition_.reset();
    opening_ahead_.reset();
    doc_.reset();
}

void PDFViewer::setup_menus() {
    QMenu* actions = menuBar()->addMenu("&Acties");
    connect(actions->addAction("Start Project"), &QAction::triggered, this,
            guarded(&PDFViewer::open_project_setup));
    open_pdf_entry = actions->addAction("Open PDF");
    QMenu* recent = actions->addMenu("Recent files");
    connect(recent, &QMenu::aboutToShow, this,
            [this, recent] { fill_recent_files_menu(recent, guarded(&PDFViewer::load_pdf)); });
    // Written once the window shows the document: the settings file's reading and writing would
    // hold up the first page of a document opened at start.
    connect(this, &PDFViewer::document_opened, this,
            [this](const QString& path) { after_first_paint(this, [path] { remember_recent_file(path); }); });
    save_comments_entry = actions->addAction("Save Comments");
    connect(actions->addAction("Carry review to a new revision…"), &QAction::triggered, this,
            guarded(&PDFViewer::carry_review_to_new_revision));
    connect(actions->addAction("Import customer answers…"), &QAction::triggered, this,
            [this] { run_guarded([this] { import_customer_answers(); }); });
    connect(actions->addAction("Project overview"), &QAction::triggered, this,
            guarded(&PDFViewer::show_project_overview));
    connect(actions->addAction("Generate Client Report"), &QAction::triggered, this,
            guarded(&PDFViewer::generate_customer_report));
    connect(actions->addAction("Generate Compliance Statement"), &QAction::triggered, this,
            [this] { run_guarded([this] { generate_compliance_statement(report_context()); }); });
    connect(actions->addAction("Generate Deviation List"), &QAction::triggered, this,
            [this] { run_guarded([this] { generate_deviation_list(report_context()); }); });
    QAction* marked = actions->addAction("Export PDF with comment dots");
    marked->setShortcut(Qt::CTRL | Qt::Key_P);
    connect(marked, &QAction::triggered, this, guarded(&PDFViewer::export_marked_pdf));
    connect(actions->addAction("Export PDF with comments"), &QAction::triggered, this,
            guarded(&PDFViewer::export_commented_pdf));
    connect(actions->addAction("Export comment matrix"), &QAction::triggered, this,
            guarded(&PDFViewer::export_comment_matrix));
    QMenu* next_round = actions->addMenu("For the next round");
    connect(next_round->addAction("Generate Client Report"), &QAction::triggered, this,
            guarded(&PDFViewer::generate_next_round_report));
    connect(next_round->addAction("Export PDF with comments"), &QAction::triggered, this,
            guarded(&PDFViewer::export_next_round_commented_pdf));
    connect(next_round->addAction("Export comment matrix"), &QAction::triggered, this,
            guarded(&PDFViewer::export_next_round_matrix));
    connect(actions->addAction("Carry-over report"), &QAction::triggered, this,
            guarded(&PDFViewer::export_carry_over_report));
    actions->addSeparator();
    connect(actions->addAction("Close"), &QAction::triggered, this, [this] { close(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    // The history keeps only its latest steps; the menu says how many.
    edit->setToolTipsVisible(true);
    QAction* undo = edit->addAction("Undo");
    undo->setToolTip(QStringLiteral("Take back the last change (the last %1 changes can be taken back)")
                         .arg(ReviewSession::history_step_limit));
    undo->setShortcut(QKeySequence::Undo);
    undo->setEnabled(false);
    connect(undo, &QAction::triggered, this, guarded(&PDFViewer::undo_change));
    connect(&review_session, &ReviewSession::can_undo_changed, undo, &QAction::setEnabled);
    QAction* redo = edit->addAction("Redo");
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo->setEnabled(false);
    connect(redo, &QAction::triggered, this, guarded(&PDFViewer::redo_change));
    connect(&review_session, &ReviewSession::can_redo_changed, redo, &QAction::setEnabled);

    edit->addSeparator();
    // The points from the keyboard.
    QAction* new_point = edit->addAction("New point at the centre");
    new_point->setShortcut(QKeySequence(Qt::Key_Insert));
    new_point->setToolTip("Place a point where the middle of the view is, as a click there does");
    connect(new_point, &QAction::triggered, this, guarded(&PDFViewer::place_point_at_view_centre));
    QMenu* move_point = edit->addMenu("Move selected point");
    move_point->setToolTipsVisible(true);
    for (const auto& [text, key, dx, dy] :
         {std::tuple{"Left", Qt::Key_Left, -1, 0}, std::tuple{"Right", Qt::Key_Right, 1, 0},
          std::tuple{"Up", Qt::Key_Up, 0, -1}, std::tuple{"Down", Qt::Key_Down, 0, 1}}) {
        QAction* entry = move_point->addAction(text);
        entry->setShortcut(QKeySequence(Qt::ALT | key));
        // Also the window's own, so that the key works while the submenu is closed.
        addAction(entry);
        connect(entry, &QAction::triggered, this,
                [this, dx = dx, dy = dy] { run_guarded([&] { nudge_selected_point(dx, dy); }); });
    }
    QAction* delete_point = edit->addAction("Delete selected point…");
    delete_point->setShortcut(QKeySequence::Delete);
    connect(delete_point, &QAction::triggered, this, guarded(&PDFViewer::delete_selected_point));
    edit->addSeparator();
    const auto find_entry = [this, edit](const QString& text, QKeySequence key,
                                         void (PDFViewer::*command)()) {
        QAction* entry = edit->addAction(text);
        entry->setShortcut(key);
        connect(entry, &QAction::triggered, this, guarded(command));
    };
    find_entry("Find…", QKeySequence(Qt::CTRL | Qt::Key_F), &PDFViewer::show_find_bar);
    find_entry("Find Next", QKeySequence(Qt::Key_F3), &PDFViewer::find_next);
    find_entry("Find Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3), &PDFViewer::find_previous);
    find_entry("Search project…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
               &PDFViewer::show_project_search);
    edit->addSeparator();
    connect(edit->addAction(your_name_entry_text), &QAction::triggered, this,
            guarded(&PDFViewer::change_reviewer_name));

    view_menu = menuBar()->addMenu("&View");

    // The pages by the keyboard; actions of the window, so that they work wherever its focus is.
    const auto page_key = [this](QKeySequence key, auto step) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [this, step] { run_guarded([&] { step(this); }); });
        addAction(action);
    };
    page_key(Qt::Key_PageDown, [](PDFViewer* w) { w->show_page(page_mostly_in_view(*w->column_) + 1); });
    page_key(Qt::Key_PageUp, [](PDFViewer* w) { w->show_page(page_mostly_in_view(*w->column_) - 1); });
    page_key(Qt::Key_Home, [](PDFViewer* w) { w->show_page(0); });
    page_key(Qt::Key_End, [](PDFViewer* w) { w->show_page(std::numeric_limits<int>::max()); });

    QMenu* help = menuBar()->addMenu("&Help");
    connect(help->addAction("User Manual"), &QAction::triggered, this, guarded(&PDFViewer::show_help));
}

void PDFViewer::init_ui() {
    central_widget_ = new QWidget(this);
    setCentralWidget(central_widget_);
    auto* main_layout = new QVBoxLayout(central_widget_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    // The title and the buttons span the whole window in a fixed top bar, so the points panel
    // beside the pages has the room the buttons' row leaves free.
    auto* header = new QWidget;
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    lbl_app_title_ = new QLabel("Tallimar");
    lbl_app_title_->setAlignment(Qt::AlignCenter);
    lbl_app_title_->setStyleSheet(
        "background-color: #006064; color: #ffffff; font-size: 22px; font-weight: bold; padding: 10px; "
        "border-bottom: 2px solid #004d40;");
    header_layout->addWidget(lbl_app_title_, 0);

    auto* toolbar = new QWidget;
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(5, 5, 5, 5);
    tools->setAlignment(Qt::AlignLeft);
    const auto add_button = [this, tools](const QString& text, const QString& tooltip, auto command) {
        auto* button = new QPushButton(text);
        button->setToolTip(tooltip);
        connect(button, &QPushButton::clicked, this,
                [this, command] { run_guarded([this, command] { command(this); }); });
        tools->addWidget(button);
        return button;
    };
    add_button("Start Project", "Open project folder and set project details.",
               [](PDFViewer* w) { w->open_project_setup(); });
    tools->addSpacing(20);
    // A command that also has keys: an entry in menu that clicks the button, the keys named in the
    // button's tooltip.
    const auto with_keys = [](QPushButton* button, QAction* entry, QList<QKeySequence> keys) {
        entry->setShortcuts(keys);
        connect(entry, &QAction::triggered, button, &QPushButton::click);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->toolTip(),
                                                         keys.first().toString(QKeySequence::NativeText)));
    };
    with_keys(
        add_button("Open PDF", "Open an individual PDF file to review.", [](PDFViewer* w) { w->load_pdf(); }),
        open_pdf_entry, {QKeySequence::Open});
    add_button("Load Comments", "Load a previously saved JSON comment file.",
               [](PDFViewer* w) { w->load_comments(false); });
    with_keys(add_button("Save Comments", "Manually save the current comments and dots.",
                         [](PDFViewer* w) { w->save_comments(); }),
              save_comments_entry, {QKeySequence::Save});
    QPushButton* rotate =
        add_button("Rotate 90°", "Rotate all pages 90 degrees.", [](PDFViewer* w) { w->rotate_all(); });
    tools->addSpacing(20);
    add_button("Generate Customer Report", "Create a merged PDF and TXT report for the customer.",
               [](PDFViewer* w) { w->generate_customer_report(); });
    add_button("Printable PDF (with dots)",
               "Export the current document including permanently drawn red dots.",
               [](PDFViewer* w) { w->export_marked_pdf(); });
    add_button("Export PDF", "Generate a report of this document (saves both PDF & TXT).",
               [](PDFViewer* w) { w->export_pdf_dialog(); });
    tools->addSpacing(20);
    QPushButton* zoom_out_button = add_button("-", "Zoom out page.", [](PDFViewer* w) { w->zoom_out(); });
    zoom_out_button->setFixedWidth(30);
    QPushButton* zoom_in_button = add_button("+", "Zoom in page.", [](PDFViewer* w) { w->zoom_in(); });
    zoom_in_button->setFixedWidth(30);
    add_button("Fit", "Fit page to window width.", [](PDFViewer* w) { w->fit_to_width(); });
    tools->addSpacing(20);
    QPushButton* full_screen =
        add_button("Full Screen", "Switch to full screen.", [](PDFViewer* w) { w->toggle_fullscreen(); });
    with_keys(zoom_in_button, view_menu->addAction("Zoom In"),
              {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    with_keys(zoom_out_button, view_menu->addAction("Zoom Out"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    QAction* actual_size = view_menu->addAction("Actual Size");
    actual_size->setShortcut(Qt::CTRL | Qt::Key_0);
    connect(actual_size, &QAction::triggered, this, guarded(&PDFViewer::zoom_reset));
    with_keys(rotate, view_menu->addAction("Rotate 90°"), {QKeySequence(Qt::CTRL | Qt::Key_R)});
    with_keys(full_screen, view_menu->addAction("Full Screen"), {QKeySequence(Qt::Key_F11)});
    view_menu->addSeparator();
    tools->addStretch();
    header_layout->addWidget(toolbar, 0);
    auto* header_bar = new QToolBar("Tallimar", this);
    header_bar->setObjectName("header");
    header_bar->setMovable(false);
    header_bar->setFloatable(false);
    header_bar->toggleViewAction()->setVisible(false);
    header_bar->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 0px; }");
    header_bar->layout()->setContentsMargins(0, 0, 0, 0);
    header_bar->addWidget(header);
    // Never narrower than its buttons: a narrower bar would fold them away behind an extension arrow.
    header_bar->setMinimumWidth(header->minimumSizeHint().width());
    addToolBar(Qt::TopToolBarArea, header_bar);

    lbl_filename_ = new QLabel("No open file");
    lbl_filename_->setAlignment(Qt::AlignCenter);
    lbl_filename_->setStyleSheet(
        "background-color: #f0f0f0; color: #000000; padding: 6px; font-weight: bold; border-top: 1px solid "
        "#ccc; "
        "border-bottom: 1px solid #ccc;");
    main_layout->addWidget(lbl_filename_, 0);

    save_warning_bar_ = new SaveWarningBar;
    const auto on_bar = [this](void (SaveWarningBar::*signal)(), void (PDFViewer::*command)()) {
        connect(save_warning_bar_, signal, this, guarded(command));
    };
    on_bar(&SaveWarningBar::retry, &PDFViewer::save_comment_file_again);
    on_bar(&SaveWarningBar::save_as, &PDFViewer::save_comments_elsewhere);
    on_bar(&SaveWarningBar::reload, &PDFViewer::reload_comment_file);
    on_bar(&SaveWarningBar::replace_on_disk, &PDFViewer::replace_comment_file_on_disk);
    on_bar(&SaveWarningBar::keep_mine, &PDFViewer::replace_comment_file_on_disk);
    on_bar(&SaveWarningBar::save_here_again, &PDFViewer::save_comment_file_again);
    on_bar(&SaveWarningBar::open_other_file, &PDFViewer::open_other_comment_file);
    on_bar(&SaveWarningBar::start_new_file, &PDFViewer::start_new_comment_file);
    main_layout->addWidget(save_warning_bar_, 0);
    presence_bar_ = new NoticeBar("presence_bar");
    main_layout->addWidget(presence_bar_, 0);
    connect(review_, &ReviewCommands::presence_changed, this, guarded(&PDFViewer::show_presence));
    merge_bar_ = new NoticeBar("merge_bar");
    main_layout->addWidget(merge_bar_, 0);
    connect(review_, &ReviewCommands::notice, this,
            [this](const QString& text) { merge_bar_->show_notice(text); });

    find_bar_ = new FindBar;
    column_ = new PageColumn(this);
    TextSearch* text_search = &column_->search();
    tell_recognized_pages_in_tooltips(*column_->page_list(), [this] { return doc_.get(); });
    connect(find_bar_, &FindBar::text_edited, this, guarded(&PDFViewer::find_text));
    connect(find_bar_, &FindBar::next, this, guarded(&PDFViewer::find_next));
    connect(find_bar_, &FindBar::previous, this, guarded(&PDFViewer::find_previous));
    connect(find_bar_, &FindBar::closed, this, guarded(&PDFViewer::close_find_bar));
    connect(text_search, &TextSearch::current_changed, this, [this] {
        run_guarded([this] {
            column_->go_to_current_hit();
            show_find_status(*find_bar_, column_->search());
        });
    });
    connect(text_search, &TextSearch::progressed, this,
            [this] { run_guarded([this] { show_find_status(*find_bar_, column_->search()); }); });
    main_layout->addWidget(find_bar_, 0);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(column_->page_list());
    content->addWidget(column_->scroll_area());
    // The column shows the store's points; a change to them places that page's dots again.
    column_->set_dot_source({[this](int page) { return dots_of_page(comments_db, page); },
                             [this](int end) { return comments_db.pages_with_points(end); }});
    connect(&review_session, &ReviewSession::store_replaced, column_, &PageColumn::place_all_dots);
    // An edit in the dialog stores the click's position but leaves the dot where it stands until
    // the page is placed again (a zoom, a turn, a reload).
    for (const auto signal : {&ReviewSession::point_added, &ReviewSession::point_removed,
                              &ReviewSession::point_moved, &ReviewSession::point_status_changed})
        connect(&review_session, signal, column_, [this](int page) { column_->place_dots(page); });
    connect(column_, &PageColumn::page_pressed, this, guarded(&PDFViewer::handle_pdf_click));
    connect(column_, &PageColumn::dot_dropped, this, guarded(&PDFViewer::move_dot));
    connect(column_, &PageColumn::message, statusBar(), &QStatusBar::showMessage);
    main_layout->addLayout(content, 1);

    lbl_save_status_ = new QLabel;
    statusBar()->addWidget(lbl_save_status_, 1);
    lbl_status_counts_ = new QLabel;
    statusBar()->addPermanentWidget(lbl_status_counts_);
    const auto count_statuses = [this] {
        lbl_status_counts_->setText(doc_ ? status_summary(comments_db, doc_->page_count()) : QString());
    };
    for (const auto signal :
         {&ReviewSession::point_added, &ReviewSession::point_removed, &ReviewSession::point_status_changed})
        connect(&review_session, signal, this, count_statuses);
    connect(&review_session, &ReviewSession::store_replaced, this, count_statuses);
    // An open project overview follows every change of the points.
    for (const auto signal :
         {&ReviewSession::point_added, &ReviewSession::point_removed, &ReviewSession::point_status_changed})
        connect(&review_session, signal, this, guarded(&PDFViewer::refresh_project_overview));
    connect(&review_session, &ReviewSession::store_replaced, this,
            guarded(&PDFViewer::refresh_project_overview));
    lbl_index_ = new QLabel;
    statusBar()->addPermanentWidget(lbl_index_);
    search_ = new ProjectSearch(this, lbl_index_);
    connect(search_, &ProjectSearch::hit_chosen, this, guarded(&PDFViewer::open_search_hit));
    // Find in the document reads only the pages that the project's index says can hold the text.
    text_search->set_page_finder([this](const QString& path, const QString& needle) {
        return search_->pages_with_text(path, needle);
    });
    // The index follows every change of the open document's points.
    const auto index_points = [this] {
        if (doc_) search_->document_points_changed(doc_->path(), comments_db);
    };
    for (const auto signal :
         {&ReviewSession::point_added, &ReviewSession::point_changed, &ReviewSession::point_removed,
          &ReviewSession::point_moved, &ReviewSession::point_status_changed})
        connect(&review_session, signal, this, index_points);
    connect(&review_session, &ReviewSession::store_replaced, this, index_points);
    answers_ = new EarlierAnswers(this);
    review_->set_answer_finder([this](const AnswerPlace& place, const QString& typed, QObject* receiver,
                                      std::function<void(std::vector<AnswerOffer>)> done) {
        const EarlierAnswers::Question question{project_path_,    doc_ ? doc_->path() : QString(),
                                                place.page_index, place.norm_x,
                                                place.norm_y,     typed};
        answers_->find(question, receiver, [done = std::move(done)](std::vector<EarlierAnswer> found) {
            std::vector<AnswerOffer> offers;
            for (const EarlierAnswer& answer : found) offers.push_back({answer.text, answer_source(answer)});
            done(std::move(offers));
        });
    });
    // The open project's answers follow its points a little after they change, for the projects
    // opened later.
    auto* answers_again = new QTimer(this);
    answers_again->setSingleShot(true);
    answers_again->setInterval(answers_reindex_delay_ms);
    connect(answers_again, &QTimer::timeout, this, guarded(&PDFViewer::index_project_answers));
    const auto answers_follow = [answers_again] { answers_again->start(); };
    for (const auto signal : {&ReviewSession::point_added, &ReviewSession::point_changed,
                              &ReviewSession::point_removed, &ReviewSession::point_status_changed})
        connect(&review_session, signal, answers_again, answers_follow);
    connect(&review_session, &ReviewSession::store_replaced, answers_again, answers_follow);
    lbl_project_ = new QLabel;
    statusBar()->addPermanentWidget(lbl_project_);
    lbl_outside_project_ = new QLabel;
    lbl_outside_project_->setObjectName("outside_project");
    lbl_outside_project_->hide();
    statusBar()->addPermanentWidget(lbl_outside_project_);
    btn_reviewer_ = new QPushButton(reviewer_status_text(reviewer_name_));
    btn_reviewer_->setObjectName("reviewer");
    btn_reviewer_->setFlat(true);
    btn_reviewer_->setToolTip(your_name_tooltip);
    btn_reviewer_->setFocusPolicy(Qt::NoFocus);
    connect(btn_reviewer_, &QPushButton::clicked, this, guarded(&PDFViewer::change_reviewer_name));
    statusBar()->addPermanentWidget(btn_reviewer_);
    connect(&review_session, &ReviewSession::save_state_changed, this, [this] {
        lbl_save_status_->setText(save_status_text(save_state));
        save_warning_bar_->show_state(save_state);
    });

    points_panel_ = new PointsPanel(review_session, this);
    addDockWidget(Qt::RightDockWidgetArea, points_panel_);
    // Wide enough to read the first words of a remark.
    resizeDocks({points_panel_}, {points_panel_width}, Qt::Horizontal);
    points_panel_->setVisible(QSettings("Tallimar", "Tallimar").value(points_panel_setting, true).toBool());
    connect(points_panel_, &PointsPanel::point_selected, this, guarded(&PDFViewer::show_point));
    connect(points_panel_, &PointsPanel::point_opened, this, guarded(&PDFViewer::open_point));
    connect(points_panel_, &PointsPanel::point_delete_requested, this, guarded(&PDFViewer::delete_point));
    connect(points_panel_, &PointsPanel::place_requested, this, guarded(&PDFViewer::place_point_by_hand));
    connect(points_panel_, &PointsPanel::status_requested, this,
            [this](int page, const QString& id, PointStatus status) {
                run_guarded([&] { review_->set_point_status(page, id, status); });
            });
    connect(points_panel_, &PointsPanel::statuses_requested, this,
            [this](const std::vector<ReviewSession::StatusChange>& changes) {
                run_guarded([&] { review_->set_point_statuses(changes); });
            });
    connect(points_panel_, &PointsPanel::kinds_requested, this,
            [this](const std::vector<ReviewSession::KindChange>& changes) {
                run_guarded([&] { review_->set_point_kinds(changes); });
            });
    connect(points_panel_, &PointsPanel::carry_requested, this,
            guarded(&PDFViewer::carry_review_to_new_revision));
    changes_list_ = new ChangesList(points_panel_);
    points_panel_->add_tab(changes_list_, "Changes");
    connect(changes_list_, &ChangesList::comparison_requested, this,
            guarded(&PDFViewer::compare_with_previous_revision));
    connect(changes_list_, &ChangesList::place_chosen, this,
            [this](int page, const QRectF& box) { run_guarded([&] { column_->show_place(page, box); }); });
    QAction* show_points = points_panel_->toggleViewAction();
    show_points->setText("Points");
    connect(show_points, &QAction::triggered, this,
            [](bool shown) { QSettings("Tallimar", "Tallimar").setValue(points_panel_setting, shown); });
    view_menu->addAction(show_points);

    // The pages take the keyboard first: the arrow and page keys scroll them, and the window's
    // shortcuts are not taken by a text field.
    column_->scroll_area()->setFocus();
    resize(start_width, start_height);
}

// Returns to the start size, whatever size the window had before it went full screen.
void PDFViewer::leave_fullscreen() {
    showNormal();
    resize(start_width, start_height);
}

void PDFViewer::toggle_fullscreen() {
    if (isFullScreen())
        leave_fullscreen();
    else
        showFullScreen();
}

// Escape does both jobs in one press: it drops a placing in progress and leaves full screen. It is
// then used up, even when neither applied. The status bar is cleared only if a placing was
// cancelled, so other messages stay.
void PDFViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (review_->placing()) {
            review_->cancel_placing();
            statusBar()->clearMessage();
        }
        if (isFullScreen()) leave_fullscreen();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The window closes at once without a document, without unsaved changes, or when the changes leave
// no point missing on disk. Otherwise the answer decides, and each path must accept or ignore the
// event, since an ignored event keeps the window open.
void PDFViewer::closeEvent(QCloseEvent* event) {
    // Only points that are not on disk are worth a question, and it names them.
    const UnsavedPoints unsaved =
        doc_ && comments_db.has_unsaved_changes() ? points_not_on_disk() : UnsavedPoints{};
    if (unsaved.empty()) {
        event->accept();
        return;
    }
    QMessageBox question(QMessageBox::Warning, "Close",
                         unsaved_points_text(unsaved, QFileInfo(comment_file_path()).fileName()),
                         QMessageBox::NoButton, this);
    QPushButton* save_as = question.addButton("Save As…", QMessageBox::AcceptRole);
    QPushButton* close_anyway = question.addButton("Close without them", QMessageBox::DestructiveRole);
    QPushButton* cancel = question.addButton(QMessageBox::Cancel);
    // Enter chooses saving; Escape or closing the box counts as Cancel, so neither can lose
    // points.
    question.setDefaultButton(save_as);
    question.setEscapeButton(cancel);
    question.exec();
    if (question.clickedButton() == close_anyway) {
        event->accept();
    } else if (question.clickedButton() == save_as) {
        // A cancelled or failed save keeps the window, and with it the points; a failure has been
        // shown by then.
        bool saved = false;
        // The flag starts false and is set only when the dialog gives back a path. A cancelled
        // dialog returns an empty one, and an exception caught by run_guarded skips the
        // assignment, so in both cases the window stays.
        run_guarded([this, &saved] { saved = !save_comments_through_dialog().isEmpty(); });
        if (saved)
            event->accept();
        else
            event->ignore();
    } else {
        event->ignore();
    }
}

}  // namespace tallimar
