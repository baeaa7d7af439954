// The "User Manual" window: the Markdown manual (beside the executable, or in the installed tree),
// read afresh at each opening.
#include <QDialog>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/paths.h"
#include "base/error.h"
#include "files/read_file.h"

namespace tallimar {

namespace {

QString read_utf8_file(const QString& path) {
    const QByteArray bytes = read_whole_file(path);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw Error(QString("%1 is not valid UTF-8 text").arg(path).toStdString());
    return text;
}

}  // namespace

void PDFViewer::show_help() {
    const QString manual_path = get_manual_path();
    // Read first: an unreadable manual goes to the crash hook and no window opens.
    const bool present = QFileInfo::exists(manual_path);
    const QString text = present ? read_utf8_file(manual_path) : QString();

    QDialog dialog(this);
    dialog.setWindowTitle("User Manual");
    dialog.resize(1000, 600);
    auto* layout = new QVBoxLayout(&dialog);
    auto* browser = new QTextBrowser;
    if (present)
        browser->setMarkdown(text);
    else
        browser->setPlainText("Manual (manual_E.md) not found.");
    layout->addWidget(browser);
    dialog.exec();
}

}  // namespace tallimar
