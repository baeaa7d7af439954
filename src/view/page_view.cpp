// Opening a document and rendering its pages into the page column.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main_window.h"
#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "pdf/document.h"
#include "pdf/opening_ahead.h"
#include "review/points_panel.h"
#include "view/clickable_label.h"
#include "view/find_bar.h"
#include "view/geometry.h"
#include "view/page_loader.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

const QString page_too_large_text = "This page is too large to show at this zoom.";

// Why a document did not open, in words for the user. The project's list also offers ".docx" and
// ".txt" files: for those the type is the reason, not a damaged PDF.
QString open_failure_text(const QString& path, const QString& error) {
    const QFileInfo file(path);
    if (file.suffix().compare("pdf", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Could not open \"%1\":\n%2").arg(file.fileName(), error);
    return QStringLiteral("\"%1\" cannot be shown: only PDF documents open here, not .%2 files (%3)")
        .arg(file.fileName(), file.suffix(), error);
}

// Where the review of each document was left, by the document's path, kept between runs.
QString page_setting(const QString& path) {
    return QStringLiteral("last_page/") +
           QString::fromLatin1(
               QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
                   .toHex());
}

// One settings object for the process: a page change while scrolling is noted in memory, and
// written to disk later in one go rather than once per change.
QSettings& view_settings() {
    static QSettings settings("Tallimar", "Tallimar");
    return settings;
}

void remember_page(const QString& path, int page) { view_settings().setValue(page_setting(path), page); }

bool refused(QSize image) { return qint64(image.width()) * image.height() > pdf::max_page_pixels; }

// The size a page's canvas takes now: its real size once the document has read it.
PageSize shown_size_of(const pdf::Document& doc, int page_index) {
    const QSizeF size = doc.known_page_size(page_index);
    return {size.width(), size.height()};
}

// The canvas of the page at the view's zoom and turn, in pixels.
QSize canvas_size_of(const pdf::Document& doc, int page_index, ViewTransform view) {
    return image_rect(shown_size_of(doc, page_index), view).size;
}

}  // namespace

int remembered_page(const QString& path) { return view_settings().value(page_setting(path), 0).toInt(); }

bool PDFViewer::load_pdf(const QString& file_path) {
    if (!confirm_unsaved_points()) return false;
    QString path = file_path;
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, "Open PDF", project_path, "PDF Files (*.pdf)");
        if (path.isEmpty()) return false;
    }
    // Opening checks the whole document, so a file that fails leaves everything as it was.
    std::unique_ptr<pdf::Document> opened;
    // What was opened and drawn while the window was built, if it is this document.
    pdf::OpeningAhead::Opened ahead;
    if (opening_ahead) {
        ahead = opening_ahead->take(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        opening_ahead.reset();
        opened = std::move(ahead.document);
    }
    try {
        if (!opened) opened = pdf::Document::open(path);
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
    // The search read the old document on its own thread; that reading goes with it.
    text_search->forget_document();
    doc = std::move(opened);
    // A zoom that suited a short document can be too large for a long one.
    zoom_level = std::min(zoom_level, largest_zoom_for(*this));
    points_panel->set_page_count(doc->page_count());
    points_panel->set_page_labels(doc->page_labels());
    review_session.replace_store(CommentStore::with_empty_pages(doc->page_count()));
    chosen_comment_file.clear();
    set_save_state({});
    // Its points are found through its project, whichever way it was opened.
    take_project_of(path);
    {
        const QSignalBlocker blocker(page_list);
        render_all_pages();
    }
    // Another document starts where its review was last left, or at its top, whatever was scrolled to
    // in the last one.
    lay_out_page_column(*this);
    scroll_area->horizontalScrollBar()->setValue(0);
    scroll_area->verticalScrollBar()->setValue(0);
    const int left_at = remembered_page(path);
    const int start_page = left_at > 0 && left_at < doc->page_count() ? left_at : 0;
    if (start_page > 0) show_page(start_page);
    if (!ahead.image.isNull() && ahead.page_index == start_page && ahead.zoom == zoom_level &&
        ahead.rotation == rotation)
        page_loader->offer(start_page, std::move(ahead.image));
    follow_scrolling_in_page_list();
    lbl_filename->setText("Active document: " + QFileInfo(path).fileName());
    const QString opened_path = QFileInfo(path).absoluteFilePath();
    DebugLog::write(LogLevel::Info, "Document opened: " + opened_path);
    emit document_opened(opened_path);
    // An open find bar searches the new document for its text.
    if (find_bar->isVisible() && !find_bar->text().isEmpty())
        find_text(find_bar->text());
    else
        place_highlights();
    // The document's own points come back with it; a file that cannot be loaded is shown in a box
    // and then guarded, so that no click replaces it.
    load_comments(true);
    check_comment_file();
    return true;
}

void PDFViewer::render_all_pages(int first_page) {
    if (!page_loader) page_loader = new PageLoader(this);
    const ViewTransform view{zoom_level, rotation};
    const int count = doc->page_count();
    if (column_document == doc.get() && page_list->count() == count) {
        // The same document at another zoom or turn: the canvases take their new sizes, and their
        // images come again as they come into view. Only the few near the view are shown, so
        // resizing them all costs one layout of the column.
        const auto resize = [&](int i) {
            ClickableLabel* canvas = canvases[std::size_t(i)];
            const QSize size = canvas_size_of(*doc, i, view);
            if (!canvas->pixmap().isNull() || !canvas->text().isEmpty()) canvas->clear();
            canvas->setFixedSize(size);
            if (refused(size)) canvas->setText(page_too_large_text);
        };
        page_loader->reset(count);
        const int built = built_canvases();
        const bool first = first_page >= 0 && first_page < built;
        if (first) {
            // The page asked for first is drawn while the other canvases are resized.
            resize(first_page);
            page_loader->ask_first(first_page);
        }
        for (int i = 0; i < built; ++i)
            if (!first || i != first_page) resize(i);
        size_unbuilt_space();
    } else {
        build_page_column();
        page_loader->reset(count);
    }
}

void PDFViewer::hold_view_for_new_images() {
    if (page_loader) page_loader->hold_view();
}

void PDFViewer::build_page_column() {
    while (QLayoutItem* item = page_layout->takeAt(0)) {
        if (auto* canvas = qobject_cast<QLabel*>(item->widget())) {
            // Its image goes now; the widget itself once control is back in the event loop.
            canvas->clear();
            canvas->hide();
        }
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    unbuilt_space = nullptr;
    canvases.clear();
    page_list->clear();

    const int count = doc->page_count();
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) entries << QString("Pagina %1").arg(i + 1);
    page_list->addItems(entries);
    column_document = doc.get();
    sized_pages = doc->page_sizes_known();
    // The canvases themselves come as the view reaches them (see PageLoader::update_now), the
    // rest in idle slices: a widget per page would hold up the first page of a long document.
    canvases.reserve(std::size_t(count));
    size_unbuilt_space();
    lay_out_page_column(*this);
}

void PDFViewer::add_canvases(int end, qint64 limit_ns) {
    if (!doc || column_document != doc.get()) return;
    end = std::min(end, doc->page_count());
    if (end <= built_canvases()) return;
    QElapsedTimer clock;
    clock.start();
    const ViewTransform view{zoom_level, rotation};
    const std::vector<bool> with_points = comments_db.pages_with_points(end);
    for (int i = built_canvases(); i < end && (limit_ns < 0 || clock.nsecsElapsed() < limit_ns); ++i) {
        // The canvas takes its image's exact size now; the image itself comes when it is in view.
        auto* canvas = new ClickableLabel(page_container, i);
        connect(canvas, &ClickableLabel::pressed, this,
                [this](QPoint pos, int page) { run_guarded([&] { handle_pdf_click(pos, page); }); });
        connect(canvas, &ClickableLabel::dot_dropped, this, [this](std::size_t dot, QPoint pos, int page) {
            run_guarded([&] { move_dot(dot, pos, page); });
        });
        const QSize size = canvas_size_of(*doc, i, view);
        canvas->setFixedSize(size);
        if (refused(size)) canvas->setText(page_too_large_text);
        // Hidden until it comes near the view, keeping its place in the column meanwhile: Qt's
        // painting looks at every shown canvas after the one it paints.
        QSizePolicy policy = canvas->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        canvas->setSizePolicy(policy);
        canvas->hide();
        page_layout->insertWidget(i, canvas);
        canvases.push_back(canvas);
        if (with_points[std::size_t(i)]) recalculate_points(i, canvas);
    }
    size_unbuilt_space();
    if (!text_search->hits().empty()) place_highlights();
    lay_out_page_column(*this);
}

void PDFViewer::size_unbuilt_space() {
    const int count = doc && column_document == doc.get() ? doc->page_count() : 0;
    if (built_canvases() >= count) {
        if (unbuilt_space) {
            page_layout->removeItem(unbuilt_space);
            delete unbuilt_space;
            unbuilt_space = nullptr;
        }
        return;
    }
    // As wide as the widest page to come, and as high as those pages with the gaps above them.
    const ViewTransform view{zoom_level, rotation};
    const int gap = std::max(page_layout->spacing(), 0);
    int width = 0;
    int height = 0;
    for (int i = built_canvases(); i < count; ++i) {
        const QSize size = canvas_size_of(*doc, i, view);
        width = std::max(width, size.width());
        height += size.height() + gap;
    }
    if (!unbuilt_space) {
        unbuilt_space = new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        page_layout->addItem(unbuilt_space);
    } else {
        unbuilt_space->changeSize(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        page_layout->invalidate();
    }
}

void PDFViewer::build_column_down_to(int y) {
    if (!doc || column_document != doc.get() || built_canvases() >= doc->page_count()) return;
    const ViewTransform view{zoom_level, rotation};
    const int gap = std::max(page_layout->spacing(), 0);
    int bottom = page_layout->contentsMargins().top();
    for (const ClickableLabel* canvas : canvases) bottom += canvas->minimumHeight() + gap;
    int end = built_canvases();
    for (; end < doc->page_count() && bottom <= y; ++end)
        bottom += canvas_size_of(*doc, end, view).height() + gap;
    add_canvases(end);
}

bool PDFViewer::build_column_slice(qint64 limit_ns) {
    if (!doc || column_document != doc.get()) return false;
    add_canvases(doc->page_count(), limit_ns);
    return built_canvases() < doc->page_count();
}

bool PDFViewer::page_can_be_drawn(ClickableLabel* label, int page_index) {
    // The page's real size first, and the column resized for it, so that the image fits its canvas.
    doc->page_size(page_index);
    sync_page_sizes();
    const ImageRect rect = image_rect(shown_size_of(*doc, page_index), {zoom_level, rotation});
    if (refused(rect.size)) {
        label->setText(page_too_large_text);
        label->setFixedSize(rect.size);
        return false;
    }
    return true;
}

void PDFViewer::put_page_image(ClickableLabel* label, QImage image) {
    // The image is already in the screen's format: the pixmap takes it over without a copy.
    const QSize size = image.size();
    label->setPixmap(QPixmap::fromImage(std::move(image), Qt::NoFormatConversion));
    label->setFixedSize(size);
}

void PDFViewer::sync_page_sizes() {
    const int known = doc ? doc->page_sizes_known() : 0;
    if (column_document != doc.get() || known <= sized_pages) return;
    const ViewTransform view{zoom_level, rotation};
    // The page at the view's centre keeps its place: canvases before it push it down by as much as
    // they grow, and the view follows.
    const int centre_page = view_anchor(*this).page_index;
    int shift = 0;
    bool resized = false;
    for (int i = sized_pages; i < std::min(known, built_canvases()); ++i) {
        ClickableLabel* canvas = canvases[std::size_t(i)];
        const QSize size = canvas_size_of(*doc, i, view);
        if (canvas->minimumSize() == size) continue;
        if (i < centre_page) shift += size.height() - canvas->minimumHeight();
        canvas->clear();
        canvas->setFixedSize(size);
        if (refused(size)) canvas->setText(page_too_large_text);
        recalculate_points(i, canvas);
        resized = true;
    }
    sized_pages = known;
    // Pages without canvases yet take their real sizes when they get them; their place meanwhile
    // follows, below the view's content.
    if (built_canvases() < known) size_unbuilt_space();
    if (!resized) {
        if (built_canvases() < known) lay_out_page_column(*this);
        return;
    }
    lay_out_page_column(*this);
    QScrollBar* bar = scroll_area->verticalScrollBar();
    bar->setValue(bar->value() + shift);
    place_highlights();
    page_loader->schedule();
}

void PDFViewer::jump_to_page(int index) {
    ClickableLabel* canvas = canvas_at(index);
    if (!canvas) return;
    // The row the user picked stays the current one, whichever page the scroll leaves most in view.
    const QScopedValueRollback<bool> jumping(jumping_to_page, true);
    scroll_area->ensureWidgetVisible(canvas);
}

void PDFViewer::follow_scrolling_in_page_list() {
    if (jumping_to_page) return;
    const int page = page_mostly_in_view(*this);
    if (page < 0 || page == page_list->currentRow()) return;
    if (doc) remember_page(doc->path(), page);
    // Only the row moves: a jump now would fight the user's scrolling.
    const QSignalBlocker blocker(page_list);
    page_list->setCurrentRow(page);
    page_list->scrollToItem(page_list->item(page));
}

}  // namespace tallimar
