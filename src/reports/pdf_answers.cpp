/*
 * Reads the annotations of a returned PDF, copies each one into a ThreadAnnotation and hands the
 * list to answers_from_threads, which works out the answers. Pages and annotations that could not
 * be read are added afterwards as lines of skipped, so a partly damaged file still gives the
 * answers that were readable. The same budget goes through the copying and on into the threads.
 */
#include "reports/pdf_answers.h"

#include <QFileInfo>

#include "pdf/document.h"
#include "pdf/reply_annotations.h"
#include "reports/answer_threads.h"

namespace tallimar {

CustomerAnswers read_pdf_answers(const QString& path) {
    ReadBudget budget(QFileInfo(path).fileName());
    return read_pdf_answers(path, budget);
}

CustomerAnswers read_pdf_answers(const QString& path, ReadBudget& budget) {
    const pdf::FileAnnotations file = pdf::read_file_annotations(path);
    budget.step();
    budget.count_rows_as(QStringLiteral("comments"), max_answer_comments);
    std::vector<ThreadAnnotation> annotations;
    annotations.reserve(file.annotations.size());
    // An annotation is named by its object; one written inline cannot be answered.
    const auto key = [](int object) { return object > 0 ? QString::number(object) : QString(); };
    for (const pdf::FileAnnotation& a : file.annotations) {
        budget.step();
        budget.add_row();
        ThreadAnnotation t;
        t.page_index = a.page_index;
        t.key = key(a.object);
        // 0 stands for an annotation that answers nothing, so in_reply_to then stays as
        // constructed.
        if (a.in_reply_to != 0) t.in_reply_to = key(a.in_reply_to);
        t.group = a.group;
        t.subtype = a.subtype;
        t.name = a.name;
        t.author = a.author;
        t.contents = a.contents;
        t.modified = pdf_date_time(capped_text(a.modified, answer_text_limit::date));
        t.state = a.state;
        t.state_model = a.state_model;
        cap_annotation_texts(t);
        // Charged after cap_annotation_texts, so the budget pays for the contents as kept, not as
        // the file had them.
        budget.charge(sizeof(ThreadAnnotation) + ReadBudget::text_cost(t.contents.size()));
        annotations.push_back(std::move(t));
    }
    CustomerAnswers answers = answers_from_threads(annotations, budget);
    // page_index counts from 0: index 2 is reported as "page 3".
    for (const auto& page : file.unreadable_pages)
        answers.skipped.push_back(QStringLiteral("page %1: its comments could not be read (%2)")
                                      .arg(page.page_index + 1)
                                      .arg(page.reason));
    if (file.damaged_annotations > 0)
        answers.skipped.push_back(
            file.damaged_annotations == 1
                ? QStringLiteral("1 damaged comment could not be read")
                : QStringLiteral("%1 damaged comments could not be read").arg(file.damaged_annotations));
    return answers;
}

}  // namespace tallimar
