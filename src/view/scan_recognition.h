#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace tallimar {

namespace pdf {
class WorkThread;
}

// Reads the words of the pages without text of their own (a scan) of one document, on a thread of
// its own with its own reading of the file, page by page from the first, so that find in the
// document sees them while the window goes on. Each page is kept in the recognized-text cache, where
// every reading of the same file finds it; a page recognized before is not read again. Each page is
// bounded in time and memory as the recognizer bounds it; letting the worker go stops it.
class ScanRecognition : public QObject {
    Q_OBJECT

public:
    // pdf_path: the PDF whose pages are read; document_path: the document as the user knows it (the
    // same, or the Word or text file it was converted from).
    ScanRecognition(const QString& pdf_path, const QString& document_path, QObject* parent = nullptr);
    ~ScanRecognition() override;

signals:
    // The page's words were recognized and can be found now.
    void page_recognized(int page);
    // Recognition cannot run (its language data is missing): why, naming the package to install.
    void unavailable(const QString& why);
    // Every page was looked at.
    void finished();

public:
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<pdf::WorkThread> thread_;
};

}  // namespace tallimar
