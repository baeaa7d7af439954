// Opening a document, and the view commands of the window, which the page column carries out.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWheelEvent>

#include "app/main_window.h"
#include "base/debug_log.h"
#include "pdf/document.h"
#include "pdf/office_conversion.h"
#include "pdf/opening_ahead.h"
#include "reports/export_worker.h"
#include "review/notice_bar.h"
#include "review/points_panel.h"
#include "revision/changes_list.h"
#include "view/clickable_label.h"
#include "view/find_bar.h"
#include "view/find_commands.h"
#include "view/page_column.h"
#include "view/scan_recognition.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

// How often a find that waits to look again at recognized pages sees whether its search has ended.
constexpr int find_again_wait_ms = 200;

// What "Open PDF" offers: PDFs and the documents that open converted.
QString open_file_filter() {
    QStringList patterns{QStringLiteral("*.pdf")};
    for (const QString& extension : pdf::converted_document_extensions()) patterns << "*." + extension;
    return QStringLiteral("Documents (%1);;PDF Files (*.pdf);;Word and text files (%2)")
        .arg(patterns.join(u' '), patterns.mid(1).join(u' '));
}

// Why a document did not open, in words for the user. Files of other kinds than the ones that
// open are refused by their type, not as a damaged PDF.
QString open_failure_text(const QString& path, const QString& error) {
    const QFileInfo file(path);
    if (file.suffix().compare("pdf", Qt::CaseInsensitive) == 0 || pdf::is_converted_document(path))
        return QStringLiteral("Could not open \"%1\":\n%2").arg(file.fileName(), error);
    return QStringLiteral(
               "\"%1\" cannot be shown: only PDF, Word and text documents open here, not .%2 "
               "files (%3)")
        .arg(file.fileName(), file.suffix(), error);
}

// The PDF whose pages show a Word or text document, from the cache or converted now on a worker,
// with progress and Cancel. Empty when the user cancelled; throws pdf::ConversionError.
QString converted_pdf_of(QWidget* parent, const QString& path) {
    pdf::OfficeConversion settings;
    settings.cache_folder = pdf::default_conversion_cache_folder();
    // An unchanged file comes from the cache without a worker.
    if (QString cached = pdf::cached_converted_pdf(path, settings); !cached.isEmpty()) return cached;
    try {
        return run_export(parent,
                          {QStringLiteral("Opening %1").arg(QFileInfo(path).fileName()),
                           QStringLiteral("Converting \"%1\" to PDF…").arg(QFileInfo(path).fileName())},
                          [path, settings](ExportProgress& progress) {
                              return pdf::converted_pdf(path, settings,
                                                        [&progress] { return progress.cancelled(); });
                          });
    } catch (const ExportCancelled&) {
        return {};
    } catch (const pdf::ConversionError& error) {
        if (error.kind() == pdf::ConversionError::Kind::Cancelled) return {};
        throw;
    }
}

}  // namespace

bool PDFViewer::load_pdf(const QString& file_path) {
    if (!confirm_unsaved_points()) return false;
    QString path = file_path;
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, "Open PDF", project_path_, open_file_filter());
        if (path.isEmpty()) return false;
    }
    const bool converted = pdf::is_converted_document(path);
    // Opening checks the whole document, so a file that fails leaves everything as it was.
    std::unique_ptr<pdf::Document> opened;
    // What was opened and drawn while the window was built, if it is this document.
    pdf::OpeningAhead::Opened ahead;
    if (opening_ahead_) {
        if (!converted) ahead = opening_ahead_->take(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        opening_ahead_.reset();
        opened = std::move(ahead.document);
    }
    try {
        if (converted) {
            // The review belongs to the document itself; its converted pages are what is shown.
            const QString pdf_path = converted_pdf_of(this, path);
            if (pdf_path.isEmpty()) return false;
            opened = pdf::Document::open_converted(pdf_path, path);
        } else if (!opened) {
            opened = pdf::Document::open(path);
        }
    } catch (const std::exception& error) {
        const QString reason = open_failure_text(path, QString::fromUtf8(error.what()));
        // The renderer's own words are for the log only: the user reads the reason.
        const auto* pdf_error = dynamic_cast<const pdf::PdfError*>(&error);
        const QString detail =
            pdf_error && !pdf_error->detail().empty()
                ? QStringLiteral(" (renderer: %1)").arg(QString::fromStdString(pdf_error->detail()))
                : QString();
        DebugLog::write(LogLevel::Error, QStringLiteral("Opening a document failed: ") + reason + detail);
        QMessageBox::critical(this, "Opening error", reason);
        return false;
    }
    // The column, its drawing and its search let go of the old document before it is freed.
    column_->let_go_of_document();
    scan_recognition_.reset();
    changes_list_->clear_changes();
    doc_ = std::move(opened);
    points_panel_->set_page_count(doc_->page_count());
    points_panel_->set_page_labels(doc_->page_labels());
    // What the bars said was about the document before: they go with it.
    merge_bar_->hide();
    presence_bar_->hide();
    review_->start_document(doc_->page_count());
    // Its points are found through its project, whichever way it was opened.
    take_project_of(path);
    show_document_place();
    column_->show_document(doc_.get());
    // Another document starts where its review was last left, or at its top.
    const int left_at = remembered_page(path);
    const int start_page = left_at > 0 && left_at < doc_->page_count() ? left_at : 0;
    if (start_page > 0) show_page(start_page);
    if (!ahead.image.isNull() && ahead.page_index == start_page && ahead.zoom == column_->zoom_level() &&
        ahead.rotation == column_->rotation())
        column_->offer_first_image(start_page, std::move(ahead.image));
    column_->follow_scrolling_in_page_list();
    lbl_filename_->setText("Active document: " + QFileInfo(path).fileName());
    const QString opened_path = QFileInfo(path).absoluteFilePath();
    DebugLog::write(LogLevel::Info, "Document opened: " + opened_path);
    emit document_opened(opened_path);
    // An open find bar searches the new document for its text.
    if (find_bar_->isVisible() && !find_bar_->text().isEmpty())
        find_text(find_bar_->text());
    else
        column_->place_highlights();
    // The document's own points come back with it; a file that cannot be loaded is shown in a box
    // and then guarded, so that no click replaces it.
    load_comments(true);
    check_comment_file();
    note_document_in_register(path);
    recognize_scanned_pages();
    const QString previous = previous_revision_path();
    if (!previous.isEmpty()) changes_list_->offer_comparison(QFileInfo(previous).fileName());
    return true;
}

void PDFViewer::recognize_scanned_pages() {
    // The project's index reads the documents of its folder, and their scanned pages, itself: two
    // recognitions of the same pages would only halve the speed of each.
    const QFileInfo file(doc_->path());
    const bool indexed = !project_path_.isEmpty() && QDir(file.absolutePath()) == QDir(project_path_);
    if (indexed) return;
    // Recognition starts once the document has been open a moment: a document opened and closed
    // again at once (a look at it, a test) starts no recognition that outlives its window.
    QTimer::singleShot(scan_recognition_delay_ms, this, [this, path = doc_->path()] {
        if (!doc_ || doc_->path() != path || scan_recognition_) return;
        run_guarded([&] { start_scan_recognition(); });
    });
}

void PDFViewer::start_scan_recognition() {
    scan_recognition_ = std::make_unique<ScanRecognition>(doc_->pdf_path(), doc_->path());
    connect(scan_recognition_.get(), &ScanRecognition::page_recognized, this,
            guarded(&PDFViewer::find_again_in_recognized_pages));
    connect(scan_recognition_.get(), &ScanRecognition::unavailable, this, [this](const QString& why) {
        // Once a session, and not modal: the document is reviewed all the same.
        static bool told = false;
        if (told) return;
        told = true;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Scanned pages"), why,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void PDFViewer::find_again_in_recognized_pages() {
    const TextSearch& search = column_->search();
    if (!find_bar_->isVisible() || search.needle().trimmed().isEmpty() || !search.hits().empty()) return;
    if (search.running()) {
        // Pages it has passed may have been recognized since: it looks again once it is done.
        if (!find_again_pending_) {
            find_again_pending_ = true;
            QTimer::singleShot(find_again_wait_ms, this, [this] {
                run_guarded([this] {
                    find_again_pending_ = false;
                    find_again_in_recognized_pages();
                });
            });
        }
        return;
    }
    // A copy: starting the search anew clears what it searched for.
    const QString needle = search.needle();
    find_text(needle);
}

void PDFViewer::open_ahead(std::unique_ptr<pdf::OpeningAhead> ahead) { opening_ahead_ = std::move(ahead); }

// Only sizes and builds the canvases now: their images come as they come into view.
void PDFViewer::render_all_pages() { column_->render_all_pages(); }
void PDFViewer::jump_to_page(int index) { column_->jump_to_page(index); }
void PDFViewer::zoom_in() { column_->zoom_in(); }
void PDFViewer::zoom_out() { column_->zoom_out(); }
void PDFViewer::zoom_reset() { column_->zoom_reset(); }
void PDFViewer::show_page(int index) { column_->show_page(index); }
void PDFViewer::fit_to_width() { column_->fit_to_width(); }
void PDFViewer::refresh_view() { column_->refresh_view(); }
void PDFViewer::rotate_all() { column_->rotate_all(); }
void PDFViewer::recalculate_points(int page_index, ClickableLabel*) { column_->place_dots(page_index); }
void PDFViewer::replace_all_dots() { column_->place_all_dots(); }

void PDFViewer::show_find_bar() { tallimar::show_find_bar(*find_bar_, *column_); }
void PDFViewer::find_text(const QString& needle) { tallimar::find_text(*column_, needle); }
void PDFViewer::find_next() { find_step(*find_bar_, *column_, +1); }
void PDFViewer::find_previous() { find_step(*find_bar_, *column_, -1); }
void PDFViewer::close_find_bar() { tallimar::close_find_bar(*find_bar_, *column_); }

void PDFViewer::wheelEvent(QWheelEvent* event) {
    // One event is one step, whatever the size of its turn; a purely sideways turn zooms out.
    if (event->modifiers() == Qt::ControlModifier)
        column_->wheel_zoom(event->angleDelta().y());
    else
        QMainWindow::wheelEvent(event);
}

}  // namespace tallimar
