#pragma once

#include <string>
#include <utility>

#include "review/review_session.h"

namespace tallimar {

// Sets up a test's points as a comment file read would: the session's store as it stands, with
// change made to its points, taken as a whole. The window shows it, and the history starts anew.
template <typename Change>
void change_stored_points(ReviewSession& session, Change change) {
    CommentStore store = session.store();
    change(store.json());
    session.replace_store(std::move(store));
}

// A store's text with the time of each point's last change left out: a step taken back or done
// again is a change of now, stamped with its own time.
inline std::string without_edit_times(Json store) {
    for (auto& [page_key, page] : store.items()) {
        if (!page.is_object()) continue;
        for (auto& [id, record] : page.items())
            if (record.is_object()) record.erase("edited_at");
    }
    return store.dump();
}

}  // namespace tallimar
