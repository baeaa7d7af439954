#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "search/search_index.h"

namespace tallimar {

// Answers queries on a thread of its own, with a reader of the index of its own, so that a query
// with thousands of hits never holds up the window. Only the latest question is answered: one asked
// meanwhile replaces those not begun yet, and the answers of an older one are dropped.
class QueryThread : public QObject {
    Q_OBJECT

public:
    explicit QueryThread(QObject* parent = nullptr);
    // Waits for the query under way, which the index answers within a fraction of a second.
    ~QueryThread() override;

    // The hits of typed in the index at index_path: first at most first_hits (answered with
    // all == false when there may be more), then all of them.
    void ask(const QString& index_path, const QString& typed, int first_hits);
    // The index file was made anew: the reader opens it again for the next question.
    void reopen();

signals:
    void answered(const QString& typed, const std::vector<tallimar::SearchHit>& hits, bool all);
    void failed(const QString& typed, const QString& message);

public:
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace tallimar
