#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "search/answers_index.h"

class QThreadPool;

namespace tallimar {

namespace pdf {
class DrawingThreadContext;
}

class ExportProgress;

// Every response of a project as the answers index keeps it: the points with something for the
// customer beyond the dialog's header line, read from the project's comment files, each with its
// clause and the sentence at it read from its document. Internal-only points give nothing.
std::vector<EarlierAnswer> project_answers(const QString& folder, const QString& internal_ref,
                                           ExportProgress* progress = nullptr);

// The clause and the sentence at a point (a share of the page across and down) of a document, read
// from the document itself; empty where it cannot be read.
QString text_at_point(const QString& document_path, int page_index, double norm_x, double norm_y);

// Keeps the answers index current with the projects the window opens, and looks answers up for the
// comment dialog; both on threads of their own, so that the window never waits for either.
class EarlierAnswers : public QObject {
    Q_OBJECT

public:
    explicit EarlierAnswers(QObject* parent = nullptr,
                            const QString& index_path = AnswersIndex::default_path());
    ~EarlierAnswers() override;

    // The project's answers read and kept, replacing what the index held of it. A project read again
    // before the last reading ended starts over.
    void index_project(const QString& folder, const QString& internal_ref, const QString& name,
                       const QString& date);

    // Looks up answers for the point and hands them to done on receiver's thread; never when receiver
    // is gone by then.
    struct Question {
        QString open_folder;
        QString document_path;
        int page_index = 0;
        double norm_x = 0;
        double norm_y = 0;
        QString typed;
    };
    void find(const Question& question, QObject* receiver,
              std::function<void(std::vector<EarlierAnswer>)> done);

signals:
    // A project's answers are in the index.
    void indexed(const QString& folder);

private:
    QString path_;
    std::unique_ptr<QThreadPool> indexing_;
    std::unique_ptr<QThreadPool> lookups_;
    // Each pool runs one task at a time, each with a MuPDF context of its own, cloned here on the
    // window's thread: a thread that read pages with the window's context would corrupt it.
    std::shared_ptr<pdf::DrawingThreadContext> indexing_context_;
    std::shared_ptr<pdf::DrawingThreadContext> lookup_context_;
    std::shared_ptr<ExportProgress> current_;
};

}  // namespace tallimar
