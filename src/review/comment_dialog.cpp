// The comment dialog that takes the two texts of a point.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/main_window.h"

namespace tallimar {

std::tuple<QString, QString, bool> PDFViewer::ask_for_large_comment(
    const QString& internal, const QString& response, const QString& title, const QString& point_id,
    const QString& file_name, int page_number) {
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.resize(600, 500);
    auto* layout = new QVBoxLayout(&dialog);

    // File names may hold "<" or "&"; escaped, they show as they are instead of as markup.
    const QString header =
        QStringLiteral("%1 - Pagina %2 - Punt %3").arg(file_name, QString::number(page_number), point_id);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(header.toHtmlEscaped()), &dialog));

    const QFont field_font("Arial", 14);
    layout->addWidget(new QLabel("Internal Remarks:", &dialog));
    auto* internal_field = new QTextEdit(&dialog);
    internal_field->setFont(field_font);
    internal_field->setPlainText(internal);
    layout->addWidget(internal_field);

    layout->addWidget(new QLabel("Response to Specification:", &dialog));
    auto* response_field = new QTextEdit(&dialog);
    response_field->setFont(field_font);
    response_field->setPlainText(response.isEmpty()
                                     ? QStringLiteral("%1 - Page %2 - Point %3 :\n\n")
                                           .arg(file_name, QString::number(page_number), point_id)
                                     : response);
    response_field->moveCursor(QTextCursor::End);
    layout->addWidget(response_field);

    auto* save_button = new QPushButton("Save", &dialog);
    QObject::connect(save_button, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(save_button);

    if (dialog.exec() != QDialog::Accepted) return {QString(), QString(), false};
    return {internal_field->toPlainText(), response_field->toPlainText(), true};
}

}  // namespace tallimar
