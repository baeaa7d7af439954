#include "pdf/page_labels.h"

#include <mupdf/pdf.h>

#include <algorithm>
#include <string_view>

#include "pdf/document_impl.h"

namespace tallimar::pdf {

namespace {

constexpr long long max_roman = 4999;
constexpr long long max_letters = 26 * 100;
// A number tree deeper than this, or with more entries, is damaged or hostile.
constexpr int max_tree_depth = 32;
constexpr size_t max_tree_entries = 100000;

QString roman(long long n) {
    static const std::pair<int, const char*> digits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto& [value, text] : digits)
        while (n >= value) {
            out += QLatin1String(text);
            n -= value;
        }
    return out;
}

// 1 -> a, 26 -> z, 27 -> aa, 53 -> aaa: the letter repeated, as the page-label styles define it.
QString letters(long long n) { return QString(int((n - 1) / 26 + 1), QChar(char('a' + (n - 1) % 26))); }

QString number_in_style(char style, long long n) {
    switch (style) {
        case 'D':
            return QString::number(n);
        case 'r':
        case 'R':
            if (n < 1 || n > max_roman) return QString::number(n);
            return style == 'R' ? roman(n).toUpper() : roman(n);
        case 'a':
        case 'A':
            if (n < 1 || n > max_letters) return QString::number(n);
            return style == 'A' ? letters(n).toUpper() : letters(n);
        default:
            return QString();
    }
}

}  // namespace

QStringList page_labels_from_ranges(std::vector<PageLabelRange> ranges, int page_count) {
    std::stable_sort(ranges.begin(), ranges.end(), [](const PageLabelRange& a, const PageLabelRange& b) {
        return a.first_page < b.first_page;
    });
    QStringList labels;
    size_t next = 0;
    const PageLabelRange* current = nullptr;
    for (int page = 0; page < page_count; ++page) {
        while (next < ranges.size() && ranges[next].first_page <= page) current = &ranges[next++];
        if (!current) {
            labels << QString::number(page + 1);
            continue;
        }
        const long long start = std::max(1LL, std::min(current->start, 1LL << 40));
        labels << current->prefix + number_in_style(current->style, start + (page - current->first_page));
    }
    return labels;
}

namespace {

// Collects the (key, value) pairs of a number tree. Every object is visited once, so a tree that
// refers to itself ends. MuPDF style: call inside fz_try; the vectors are reserved by the caller
// so that nothing here allocates through C++.
void collect_numbers(fz_context* ctx, pdf_obj* node, int depth, std::vector<int>& visited,
                     std::vector<std::pair<int, pdf_obj*>>& entries) {
    if (!pdf_is_dict(ctx, node) || depth > max_tree_depth || entries.size() >= max_tree_entries) return;
    const int number = pdf_to_num(ctx, node);
    if (number > 0) {
        for (const int seen : visited)
            if (seen == number) return;
        if (visited.size() >= visited.capacity()) return;
        visited.push_back(number);
    }
    pdf_obj* nums = pdf_dict_get(ctx, node, PDF_NAME(Nums));
    const int n = pdf_array_len(ctx, nums);
    for (int i = 0; i + 1 < n && entries.size() < entries.capacity(); i += 2) {
        pdf_obj* key = pdf_array_get(ctx, nums, i);
        if (pdf_is_int(ctx, key)) entries.emplace_back(pdf_to_int(ctx, key), pdf_array_get(ctx, nums, i + 1));
    }
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int k = pdf_array_len(ctx, kids);
    for (int i = 0; i < k; ++i)
        collect_numbers(ctx, pdf_array_get(ctx, kids, i), depth + 1, visited, entries);
}

// One page-label dictionary; false when it is not one. Every MuPDF call runs in here, inside fz_try.
bool read_label(fz_context* ctx, pdf_obj* value, char* style, const char** prefix, long long* start) {
    bool ok = true;
    fz_var(ok);
    fz_try(ctx) {
        if (!pdf_is_dict(ctx, value)) fz_throw(ctx, FZ_ERROR_GENERIC, "not a page label");
        const char* name = pdf_dict_get_name(ctx, value, PDF_NAME(S));
        if (name && name[0] && !name[1] && std::string_view("DRrAa").find(name[0]) != std::string_view::npos)
            *style = name[0];
        *prefix = pdf_dict_get_text_string(ctx, value, PDF_NAME(P));
        pdf_obj* st = pdf_dict_gets(ctx, value, "St");
        if (pdf_is_int(ctx, st)) *start = pdf_to_int64(ctx, st);
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

}  // namespace

QStringList Document::page_labels() const {
    const int count = page_count();
    fz_context* ctx = context();
    pdf_document* pdf = pdf_specifics(ctx, impl_->doc);
    std::vector<int> visited;
    visited.reserve(4096);
    std::vector<std::pair<int, pdf_obj*>> entries;
    entries.reserve(max_tree_entries);
    bool failed = false;
    fz_var(failed);
    if (pdf) {
        fz_try(ctx) {
            pdf_obj* tree = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/PageLabels");
            collect_numbers(ctx, tree, 0, visited, entries);
        }
        fz_catch(ctx) { failed = true; }
    }
    if (failed || entries.empty()) return page_labels_from_ranges({}, count);

    // The values are read one by one: a damaged entry is passed over, not the whole tree.
    std::vector<PageLabelRange> ranges;
    for (const auto& [first_page, value] : entries) {
        if (first_page < 0 || first_page >= count) continue;
        char style = 0;
        const char* prefix = "";
        long long start = 1;
        const bool bad = !read_label(ctx, value, &style, &prefix, &start);
        if (!bad) ranges.push_back({first_page, style, QString::fromUtf8(prefix ? prefix : ""), start});
    }
    return page_labels_from_ranges(std::move(ranges), count);
}

}  // namespace tallimar::pdf
