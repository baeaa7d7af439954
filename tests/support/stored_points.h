#pragma once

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

}  // namespace tallimar
