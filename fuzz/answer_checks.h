#pragma once

// What the fuzz targets of the answer readers check on what a reader gives: every text within the
// limit it has, and nothing thrown but the program's own errors.
#include "fuzz/fuzz_support.h"
#include "reports/answer_limits.h"
#include "reports/customer_answers.h"

namespace tallimar::fuzz {

// Room for the mark a cut text ends in: " [cut: 1,000,000,000 characters]".
inline constexpr qsizetype cut_mark_room = 40;

inline void require_within_limits(const CustomerAnswers& answers) {
    for (const CustomerAnswer& answer : answers.answers) {
        require(!answer.point.isEmpty(), "an answer names its point");
        require(answer.point.size() <= answer_text_limit::point_id, "a point id is no longer than its limit");
        require(answer.key.size() <= answer_text_limit::key, "a key is no longer than its limit");
        require(answer.reply.size() <= answer_text_limit::reply + cut_mark_room,
                "a reply is held to its limit");
        require(!answer.response || answer.response->size() <= answer_text_limit::response + cut_mark_room,
                "a response is held to its limit");
        require(answer.document.size() <= answer_text_limit::document + cut_mark_room,
                "a document name is held to its limit");
        if (answer.cut.isEmpty())
            require(answer.reply.size() <= answer_text_limit::reply &&
                        (!answer.response || answer.response->size() <= answer_text_limit::response) &&
                        answer.document.size() <= answer_text_limit::document,
                    "a text beyond its limit is listed as cut");
    }
}

// A budget small enough that a fuzzer's input meets its limits quickly.
inline ReadBudget fuzz_budget(const QString& name) {
    ReadBudget::Limits limits;
    limits.memory = std::size_t(64) << 20;
    limits.rows = 2000;
    limits.cells = 20000;
    return ReadBudget(name, nullptr, limits);
}

}  // namespace tallimar::fuzz
