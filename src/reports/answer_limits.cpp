/*
 * Shortens texts that are too long and stops a read that grows too big or takes too long. The row
 * and cell counters add their fixed cost through the same memory charge as everything else, so a
 * read of many tiny cells can end on either cap. A limit that is passed ends the read by
 * exception.
 */
#include "reports/answer_limits.h"

#include <QLocale>

namespace tallimar {

namespace {

QString count_text(qint64 count) { return QLocale(QLocale::English).toString(count); }

// How many steps pass between two looks at the clock: a look costs more than the step.
constexpr unsigned clock_interval = 1024;

}  // namespace

QString cut_text(const QString& text, qsizetype limit, qsizetype whole_size) {
    // With a limit of 10 and a high surrogate as the tenth character, nine are kept.
    qsizetype keep = std::clamp<qsizetype>(limit, 0, text.size());
    // Half a surrogate pair is no character.
    if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
    return text.left(keep) + QLatin1String(text_cut_mark) +
           QStringLiteral("%1 characters]").arg(count_text(whole_size));
}

QString capped_text(const QString& text, qsizetype limit, bool* cut) {
    if (cut) *cut = text.size() > limit;
    return text.size() <= limit ? text : cut_text(text, limit, text.size());
}

const char* ReadCancelled::what() const noexcept { return "The reading was cancelled."; }

ReadBudget::ReadBudget(QString source_name, ExportProgress* progress)
    : ReadBudget(std::move(source_name), progress, Limits{}) {}

// The deadline is a fixed moment set here, so a copy of the budget made for another pass gets no
// extra time.
ReadBudget::ReadBudget(QString source_name, ExportProgress* progress, const Limits& limits)
    : source_name_(std::move(source_name)),
      progress_(progress),
      limits_(limits),
      deadline_(std::chrono::steady_clock::now() + limits.time) {}

void ReadBudget::charge(std::size_t bytes) {
    // Added before the test: reaching the limit exactly passes, and after a refusal the total
    // stays over it, so later charges throw too.
    used_ += bytes;
    if (used_ > limits_.memory)
        throw ReadRefused(
            QStringLiteral("%1 was not read: it would need more than %2 MB to read, far more than "
                           "answers to a review take.")
                .arg(source_name_)
                .arg(limits_.memory >> 20)
                .toStdString());
}

void ReadBudget::add_row() {
    if (++rows_ > limits_.rows)
        throw ReadRefused(
            QStringLiteral("%1 was not read: it has more than %2 %3, far more than answers to a review have.")
                .arg(source_name_, count_text(limits_.rows), row_noun_)
                .toStdString());
    // Charged only once the row cap has let the row through.
    charge(entry_overhead);
    if (progress_) progress_->advance();
}

void ReadBudget::add_cell() {
    if (++cells_ > limits_.cells)
        throw ReadRefused(
            QStringLiteral("%1 was not read: it has more than %2 cells, far more than a comment matrix has.")
                .arg(source_name_, count_text(limits_.cells))
                .toStdString());
    charge(entry_overhead);
}

void ReadBudget::step() {
    if (progress_ && progress_->cancelled()) throw ReadCancelled();
    // Cancel is looked at on every call, the clock on every 1024th, so a read of 1023 steps never
    // meets the deadline.
    if (++steps_ % clock_interval != 0) return;
    if (std::chrono::steady_clock::now() > deadline_)
        throw ReadRefused(QStringLiteral("%1 was not read: reading it took longer than %2 seconds.")
                              .arg(source_name_)
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.time).count())
                              .toStdString());
}

}  // namespace tallimar
