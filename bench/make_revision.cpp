// Makes a new revision of a real PDF for the benchmark that carries review points from one revision
// to the next: pages of new text in front, some paragraphs reworded where they stood, some removed.
// It writes OUT_FOLDER/new.pdf and OUT_FOLDER/truth.json, which says for every changed line of the
// old pages what it was, what it became and where it stood (stext box of the old page, identity
// transform: displayed page units, origin top-left, y down). The paragraphs are taken out with
// MuPDF's redaction, which must remove their glyphs and nothing else: the program keeps only
// paragraphs for which that holds, reads the written file back and reports how far it holds there.
// The same seed gives the same files.
//
// Usage: make_revision OLD.pdf OUT_FOLDER [--seed N]   (the seed is 1 unless given)
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int front_pages = 40;
constexpr int front_lines = 30;
constexpr double front_font_size = 11;
constexpr int reworded_count = 25;
constexpr int removed_count = 10;
constexpr int skipped_first_pages = 5;
constexpr size_t min_line_chars = 20;
constexpr size_t min_word_letters = 4;
constexpr double box_tolerance = 0.5;

const char* const replacement_words[] = {"shall",    "revised",    "amended",  "required",  "updated",
                                         "approved", "superseded", "verified", "mandatory", "withdrawn"};
const char* const filler_words[] = {"clause", "flange",   "gasket",   "tolerance", "bracket", "coating",
                                    "valve",  "bearing",  "housing",  "nozzle",    "vessel",  "pressure",
                                    "torque", "schedule", "supplier", "datasheet", "drawing", "weld",
                                    "anchor", "sheet",    "bolt",     "seal",      "pump",    "inspection"};

struct Line {
    std::u32string text;
    fz_rect bbox;
    fz_point origin;  // of the first character: where the baseline starts
    float size;       // the most common character size
    bool monospaced;  // most characters are
    bool horizontal;
};

struct Block {
    fz_rect bbox;
    std::vector<Line> lines;
};

using PageText = std::vector<Block>;

// A paragraph taken out of an old page; new_lines is empty when it is left blank.
struct Change {
    int page;
    size_t block_index;
    Block block;
    std::vector<std::u32string> new_lines;
};

// A line drawn back into a page, ready for the content stream: plain data, used inside fz_try.
struct DrawnLine {
    const char* hex;  // the WinAnsi bytes as hex digits
    double x, y;      // baseline start, displayed page units
    double size;
    double scale;  // horizontal scaling in percent, so that the line keeps the old line's width
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

bool rects_overlap(const fz_rect& a, const fz_rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool winansi(const std::u32string& text) {
    for (const char32_t c : text)
        if (fz_windows_1252_from_unicode(int(c)) < 0) return false;
    return true;
}

std::string winansi_hex(const std::u32string& text) {
    std::string hex;
    char digits[3];
    for (const char32_t c : text) {
        std::snprintf(digits, sizeof digits, "%02x", unsigned(fz_windows_1252_from_unicode(int(c))));
        hex += digits;
    }
    return hex;
}

// Width of text at size 1 in the base-14 font.
double text_width(fz_context* ctx, fz_font* font, const std::u32string& text) {
    const char32_t* chars = text.data();
    const size_t count = text.size();
    double width = 0;
    bool failed = false;
    fz_var(width);
    fz_try(ctx) {
        for (size_t i = 0; i < count; ++i)
            width += fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, int(chars[i])), 0);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot measure the text in Helvetica");
    return width;
}

PageText read_page_text(fz_context* ctx, fz_document* doc, int index) {
    fz_stext_page* text = nullptr;
    bool failed = false;
    fz_var(text);
    fz_try(ctx) { text = fz_new_stext_page_from_page_number(ctx, doc, index, nullptr); }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot read the text of page " + std::to_string(index + 1));
    // Walking the finished text does not call into MuPDF's error handling.
    PageText page;
    for (fz_stext_block* b = text->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        Block block{b->bbox, {}};
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            if (!l->first_char) continue;
            Line line{{}, l->bbox, l->first_char->origin, 0, false, l->wmode == 0 && l->dir.x > 0.999f};
            std::map<float, int> sizes;
            int mono = 0;
            for (fz_stext_char* c = l->first_char; c; c = c->next) {
                line.text += char32_t(c->c);
                ++sizes[std::round(c->size * 10) / 10];
                if (c->font && fz_font_is_monospaced(ctx, c->font)) ++mono;
            }
            line.size = std::max_element(sizes.begin(), sizes.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                        })->first;
            line.monospaced = 2 * mono > int(line.text.size());
            block.lines.push_back(std::move(line));
        }
        if (!block.lines.empty()) page.push_back(std::move(block));
    }
    fz_drop_stext_page(ctx, text);
    return page;
}

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the words of at least four letters stand in a line: a word may carry opening and closing
// punctuation, which stays when it is replaced; a word broken at the line's end does not count.
std::vector<std::pair<size_t, size_t>> replaceable_words(const std::u32string& text) {
    static const std::u32string opening = U"(\"'\u2018\u201c";
    static const std::u32string closing = U".,;:!?)\"'\u2019\u201d";
    std::vector<std::pair<size_t, size_t>> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ') ++end;
        size_t first = i, last = end;
        while (first < last && opening.find(text[first]) != std::u32string::npos) ++first;
        while (last > first && closing.find(text[last - 1]) != std::u32string::npos) --last;
        if (last - first >= min_word_letters &&
            std::all_of(text.begin() + first, text.begin() + last, ascii_letter))
            words.emplace_back(first, last - first);
        i = end;
    }
    return words;
}

// The line with one or two of its longer words replaced.
std::u32string reword(const std::u32string& text, std::mt19937& rng) {
    std::vector<std::pair<size_t, size_t>> words = replaceable_words(text);
    const size_t count = std::min<size_t>(1 + rng() % 2, words.size());
    std::vector<std::pair<size_t, size_t>> picked;
    for (size_t i = 0; i < count; ++i) {
        const size_t k = rng() % words.size();
        picked.push_back(words[k]);
        words.erase(words.begin() + long(k));
    }
    // From the back, so that the earlier positions stay valid.
    std::sort(picked.begin(), picked.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::u32string result = text;
    for (const auto& [start, length] : picked) {
        const std::u32string old_word = text.substr(start, length);
        QString word;
        do {
            word = replacement_words[rng() % std::size(replacement_words)];
        } while (word.compare(QString::fromStdU32String(old_word), Qt::CaseInsensitive) == 0);
        if (old_word[0] >= 'A' && old_word[0] <= 'Z') word[0] = word[0].toUpper();
        result.replace(start, length, word.toStdU32String());
    }
    return result;
}

// Body text is the document's most common size in a proportional font.
float body_size(const std::vector<PageText>& pages) {
    std::map<float, size_t> chars;
    for (const PageText& page : pages)
        for (const Block& block : page)
            for (const Line& line : block.lines)
                if (!line.monospaced) chars[line.size] += line.text.size();
    if (chars.empty()) fail("the document has no text");
    return std::max_element(chars.begin(), chars.end(), [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// A paragraph that can be reworded or removed: at least two full lines of body text that Helvetica
// can draw again, not the page's first or last line, and clear of every other line of the page, so
// that redacting its box takes nothing else with it. Running text is justified: every line but the
// last reaches the right edge and the lines after the first share their left edge, which leaves
// out the lists, tables and headings that stext sometimes reads as one block with their text.
bool suitable(const Block& block, const PageText& page, float body) {
    if (block.lines.size() < 2) return false;
    const float left = block.lines[1].bbox.x0;
    for (size_t i = 0; i < block.lines.size(); ++i) {
        const Line& line = block.lines[i];
        if (line.text.size() < min_line_chars || !line.horizontal || line.monospaced ||
            std::abs(line.size - body) > 0.25f || !winansi(line.text) || replaceable_words(line.text).empty())
            return false;
        if (i + 1 < block.lines.size() && block.bbox.x1 - line.bbox.x1 > 1) return false;
        if (i == 0 ? line.bbox.x0 < left - 1 : std::abs(line.bbox.x0 - left) > 1) return false;
    }
    // The blocks that hold the page's first and last line.
    const Block* top = nullptr;
    const Block* bottom = nullptr;
    float top_y = 0, bottom_y = 0;
    for (const Block& b : page)
        for (const Line& line : b.lines) {
            if (!top || line.bbox.y0 < top_y) top = &b, top_y = line.bbox.y0;
            if (!bottom || line.bbox.y1 > bottom_y) bottom = &b, bottom_y = line.bbox.y1;
            if (&b != &block && rects_overlap(line.bbox, block.bbox)) return false;
        }
    return top != &block && bottom != &block;
}

// One paragraph on each of reworded_count + removed_count pages, the pages spread evenly over the
// document; which of them are removed is drawn at random too. MuPDF 1.21's redaction now and then
// moves the text that follows what it removed (a relative move after removed text lands far off
// the page), so a paragraph whose redaction moves any other line is passed over for another page of
// the same stretch of the document.
std::vector<Change> choose_changes(const std::vector<PageText>& pages,
                                   const std::function<bool(int, size_t)>& redacts_cleanly, std::mt19937& rng,
                                   int* passed_over) {
    const float body = body_size(pages);
    std::vector<std::pair<int, std::vector<size_t>>> candidates;
    for (int p = skipped_first_pages; p < int(pages.size()); ++p) {
        std::vector<size_t> blocks;
        for (size_t b = 0; b < pages[p].size(); ++b)
            if (suitable(pages[p][b], pages[p], body)) blocks.push_back(b);
        if (!blocks.empty()) candidates.emplace_back(p, std::move(blocks));
    }
    const size_t wanted = reworded_count + removed_count;
    if (candidates.size() < wanted)
        fail("only " + std::to_string(candidates.size()) + " pages have a paragraph that can be changed");

    std::vector<Change> changes;
    for (size_t i = 0; i < wanted; ++i) {
        const size_t from = i * candidates.size() / wanted;
        const size_t count = (i + 1) * candidates.size() / wanted - from;
        const size_t first = rng() % count;
        for (size_t k = 0; changes.size() == i; ++k) {
            if (k == count)
                fail("no paragraph from page " + std::to_string(candidates[from].first + 1) +
                     " on can be redacted without moving other text");
            const auto& [page, blocks] = candidates[from + (first + k) % count];
            const size_t block = blocks[rng() % blocks.size()];
            if (redacts_cleanly(page, block))
                changes.push_back({page, block, pages[page][block], {}});
            else
                ++*passed_over;
        }
    }
    std::vector<size_t> order(wanted);
    for (size_t i = 0; i < wanted; ++i) order[i] = i;
    for (size_t i = wanted - 1; i > 0; --i) std::swap(order[i], order[rng() % (i + 1)]);
    for (size_t i = removed_count; i < wanted; ++i) {
        Change& change = changes[order[i]];
        for (const Line& line : change.block.lines) change.new_lines.push_back(reword(line.text, rng));
    }
    return changes;
}

// A font resource name that the page does not use yet.
void free_font_name(fz_context* ctx, pdf_obj* fonts, char* name, size_t size) {
    for (int i = 0;; ++i) {
        fz_snprintf(name, size, "TalRev%d", i);
        if (!pdf_dict_gets(ctx, fonts, name)) return;
    }
}

// Redacts the area of one page and draws the lines over it. Called inside fz_try: no C++ objects
// live here. The lines are placed in displayed page units; the stream maps them back through the
// inverse of the page transform.
void revise_page(fz_context* ctx, pdf_document* doc, int index, fz_rect area, pdf_obj* font,
                 const DrawnLine* lines, size_t line_count) {
    pdf_page* page = nullptr;
    pdf_annot* annot = nullptr;
    fz_buffer* head = nullptr;
    fz_buffer* tail = nullptr;
    pdf_obj* contents = nullptr;
    fz_var(page);
    fz_var(annot);
    fz_var(head);
    fz_var(tail);
    fz_var(contents);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        pdf_flatten_inheritable_page_items(ctx, page->obj);
        annot = pdf_create_annot(ctx, page, PDF_ANNOT_REDACT);
        pdf_set_annot_rect(ctx, annot, area);
        pdf_redact_options options{0, PDF_REDACT_IMAGE_NONE};
        pdf_redact_page(ctx, doc, page, &options);
        if (line_count > 0) {
            pdf_obj* resources = pdf_dict_get(ctx, page->obj, PDF_NAME(Resources));
            if (!pdf_is_dict(ctx, resources))
                resources = pdf_dict_put_dict(ctx, page->obj, PDF_NAME(Resources), 1);
            pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
            if (!pdf_is_dict(ctx, fonts)) fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
            char name[32];
            free_font_name(ctx, fonts, name, sizeof name);
            pdf_dict_puts(ctx, fonts, name, font);

            fz_matrix ctm;
            pdf_page_transform(ctx, page, nullptr, &ctm);
            const fz_matrix to_user = fz_invert_matrix(ctm);
            tail = fz_new_buffer(ctx, 256 + 256 * line_count);
            fz_append_printf(ctx, tail, "\nQ\nq\n%g %g %g %g %g %g cm\n0 g\nBT\n", to_user.a, to_user.b,
                             to_user.c, to_user.d, to_user.e, to_user.f);
            for (size_t i = 0; i < line_count; ++i)
                fz_append_printf(ctx, tail, "/%s %g Tf\n%g Tz\n1 0 0 -1 %g %g Tm\n<%s> Tj\n", name,
                                 lines[i].size, lines[i].scale, lines[i].x, lines[i].y, lines[i].hex);
            fz_append_string(ctx, tail, "ET\nQ\n");

            // The page's own streams run inside q ... Q so that the state they leave behind does not
            // reach the new lines.
            head = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("q\n"), 2);
            contents = pdf_new_array(ctx, doc, 3);
            pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, doc, head, nullptr, 0));
            pdf_obj* original = pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
            if (pdf_is_array(ctx, original)) {
                const int n = pdf_array_len(ctx, original);
                for (int i = 0; i < n; ++i) pdf_array_push(ctx, contents, pdf_array_get(ctx, original, i));
            } else if (pdf_is_stream(ctx, original)) {
                pdf_array_push(ctx, contents, original);
            }
            pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, doc, tail, nullptr, 0));
            pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), contents);
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, contents);
        fz_drop_buffer(ctx, tail);
        fz_drop_buffer(ctx, head);
        pdf_drop_annot(ctx, annot);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Adds a page of the given size in front of page `at`, its lines in Helvetica from the top margin
// down. Called inside fz_try, like revise_page.
void insert_text_page(fz_context* ctx, pdf_document* doc, int at, fz_rect size, pdf_obj* font,
                      const char* const* hex_lines, int line_count) {
    pdf_obj* resources = nullptr;
    fz_buffer* contents = nullptr;
    pdf_obj* page = nullptr;
    fz_var(resources);
    fz_var(contents);
    fz_var(page);
    fz_try(ctx) {
        resources = pdf_new_dict(ctx, doc, 1);
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1), "F1", font);
        contents = fz_new_buffer(ctx, 4096);
        const double margin = 72;
        const double leading = std::min(20.0, (size.y1 - size.y0 - 2 * margin) / line_count);
        fz_append_printf(ctx, contents, "BT\n/F1 %g Tf\n", front_font_size);
        for (int i = 0; i < line_count; ++i)
            fz_append_printf(ctx, contents, "1 0 0 1 %g %g Tm\n<%s> Tj\n", margin,
                             size.y1 - margin - front_font_size - i * leading, hex_lines[i]);
        fz_append_string(ctx, contents, "ET\n");
        page = pdf_add_page(ctx, doc, size, 0, resources, contents);
        pdf_insert_page(ctx, doc, at, page);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The lines of one front page: each names its page and line, so no two are alike and none is like a
// line of a real document, then filler words up to the text width.
std::vector<std::string> front_page_lines(fz_context* ctx, fz_font* font, int page, double text_width_units,
                                          std::mt19937& rng) {
    std::vector<std::string> lines;
    for (int i = 0; i < front_lines; ++i) {
        const std::string head =
            "Revision history entry " + std::to_string(page + 1) + ", line " + std::to_string(i + 1) + ":";
        std::u32string text = QString::fromStdString(head).toStdU32String();
        for (;;) {
            const char* w = filler_words[rng() % std::size(filler_words)];
            const std::u32string longer = text + U' ' + QString::fromLatin1(w).toStdU32String();
            if (text_width(ctx, font, longer) * front_font_size > text_width_units) break;
            text = longer;
        }
        lines.push_back(winansi_hex(text));
    }
    return lines;
}

QJsonArray box_json(const fz_rect& r) {
    const auto round = [](float v) { return std::round(double(v) * 1000) / 1000; };
    return {round(r.x0), round(r.y0), round(r.x1), round(r.y1)};
}

QJsonObject truth_json(const std::vector<Change>& changes, int old_page_count) {
    QJsonArray reworded, removed;
    for (const Change& change : changes) {
        QJsonArray lines;
        for (size_t i = 0; i < change.block.lines.size(); ++i) {
            const Line& line = change.block.lines[i];
            QJsonObject entry{{"old_text", QString::fromStdU32String(line.text)}};
            if (!change.new_lines.empty()) entry["new_text"] = QString::fromStdU32String(change.new_lines[i]);
            entry["bbox"] = box_json(line.bbox);
            lines.append(entry);
        }
        (change.new_lines.empty() ? removed : reworded)
            .append(QJsonObject{{"old_page", change.page}, {"lines", lines}});
    }
    return {{"inserted_front", front_pages},
            {"old_page_count", old_page_count},
            {"new_page_count", old_page_count + front_pages},
            {"reworded", reworded},
            {"removed", removed}};
}

bool same_box(const fz_rect& a, const fz_rect& b) {
    return std::abs(a.x0 - b.x0) <= box_tolerance && std::abs(a.y0 - b.y0) <= box_tolerance &&
           std::abs(a.x1 - b.x1) <= box_tolerance && std::abs(a.y1 - b.y1) <= box_tolerance;
}

// How a changed page reads now against the old page: how many of its other lines kept their text
// and box, how many new lines read back as written, how many lines of the old paragraph are left.
struct Comparison {
    int kept = 0;
    int others = 0;
    int read_back = 0;
    int survived = 0;
    bool clean() const { return kept == others && survived == 0; }
};

Comparison compare_page(const PageText& old_page, size_t block_index,
                        const std::vector<std::u32string>& new_lines, const PageText& now_page) {
    std::vector<const Line*> now;
    for (const Block& block : now_page)
        for (const Line& line : block.lines) now.push_back(&line);
    std::vector<bool> used(now.size(), false);
    const auto take = [&](const std::u32string& text, const fz_rect* box) {
        for (size_t i = 0; i < now.size(); ++i)
            if (!used[i] && now[i]->text == text && (!box || same_box(now[i]->bbox, *box))) {
                used[i] = true;
                return 1;
            }
        return 0;
    };
    Comparison result;
    for (const std::u32string& text : new_lines) result.read_back += take(text, nullptr);
    for (size_t b = 0; b < old_page.size(); ++b)
        if (b != block_index)
            for (const Line& line : old_page[b].lines) {
                ++result.others;
                result.kept += take(line.text, &line.bbox);
            }
    for (const Line& line : old_page[block_index].lines) result.survived += take(line.text, nullptr);
    return result;
}

// Whether redacting the paragraph's box leaves every other line of its page where it was: tried on a
// copy of the document that is thrown away.
bool redacts_cleanly(fz_context* ctx, pdf_document* scratch, const PageText& old_page, int page,
                     size_t block_index) {
    const fz_rect area = old_page[block_index].bbox;
    bool failed = false;
    fz_try(ctx) { revise_page(ctx, scratch, page, area, nullptr, nullptr, 0); }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot redact page " + std::to_string(page + 1));
    return compare_page(old_page, block_index, {}, read_page_text(ctx, &scratch->super, page)).clean();
}

// Reads the changed pages of the new file back and says how far the other lines kept their text and
// box, whether the new lines read back as written and whether any old line survived.
void check(fz_context* ctx, const std::string& new_path, const std::vector<Change>& changes,
           const std::vector<PageText>& old_pages) {
    fz_document* doc = nullptr;
    bool failed = false;
    fz_var(doc);
    fz_try(ctx) { doc = fz_open_document(ctx, new_path.c_str()); }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot open " + new_path);

    Comparison total;
    int clean_pages = 0;
    int drawn = 0;
    for (const Change& change : changes) {
        const Comparison page = compare_page(old_pages[change.page], change.block_index, change.new_lines,
                                             read_page_text(ctx, doc, change.page + front_pages));
        if (page.kept != page.others)
            std::printf("  page %d: %d of %d other lines kept\n", change.page + 1, page.kept, page.others);
        clean_pages += page.clean();
        total.kept += page.kept;
        total.others += page.others;
        total.read_back += page.read_back;
        total.survived += page.survived;
        drawn += int(change.new_lines.size());
    }
    fz_drop_document(ctx, doc);
    std::printf(
        "other lines untouched (same text, box within %.1f pt) on %d of %zu changed pages: %d of %d lines\n",
        box_tolerance, clean_pages, changes.size(), total.kept, total.others);
    std::printf("reworded lines read back as written: %d of %d\n", total.read_back, drawn);
    std::printf("old lines of the changed paragraphs still on their pages: %d\n", total.survived);
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail("cannot write " + path.toStdString());
}

void make_revision(const std::string& old_path, const QString& folder, unsigned seed) {
    const auto start = std::chrono::steady_clock::now();
    if (!QDir().mkpath(folder)) fail("cannot create " + folder.toStdString());
    const std::string new_path = QDir(folder).filePath("new.pdf").toStdString();
    std::mt19937 rng(seed);

    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) fail("cannot create a MuPDF context");
    fz_set_warning_callback(
        ctx, [](void*, const char*) {}, nullptr);
    pdf_document* doc = nullptr;
    fz_font* helvetica = nullptr;
    int page_count = 0;
    fz_page* page = nullptr;
    fz_rect first_page{};
    bool failed = false;
    fz_var(doc);
    fz_var(page);
    fz_var(helvetica);
    fz_var(page_count);
    fz_var(first_page);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = pdf_open_document(ctx, old_path.c_str());
        page_count = pdf_count_pages(ctx, doc);
        page = fz_load_page(ctx, &doc->super, 0);
        first_page = fz_bound_page(ctx, page);
        helvetica = fz_new_base14_font(ctx, "Helvetica");
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot open " + old_path + " as a PDF");

    std::vector<PageText> old_pages;
    for (int i = 0; i < page_count; ++i) old_pages.push_back(read_page_text(ctx, &doc->super, i));
    pdf_document* scratch = nullptr;
    fz_var(scratch);
    fz_try(ctx) { scratch = pdf_open_document(ctx, old_path.c_str()); }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot open " + old_path + " as a PDF");
    int passed_over = 0;
    const std::vector<Change> changes = choose_changes(
        old_pages,
        [&](int page, size_t block) { return redacts_cleanly(ctx, scratch, old_pages[page], page, block); },
        rng, &passed_over);
    pdf_drop_document(ctx, scratch);

    // Everything the MuPDF calls below need, made beforehand.
    std::vector<std::vector<std::string>> hex(changes.size());
    std::vector<std::vector<DrawnLine>> drawn(changes.size());
    for (size_t c = 0; c < changes.size(); ++c) {
        const Change& change = changes[c];
        for (size_t i = 0; i < change.new_lines.size(); ++i)
            hex[c].push_back(winansi_hex(change.new_lines[i]));
        for (size_t i = 0; i < change.new_lines.size(); ++i) {
            const Line& old_line = change.block.lines[i];
            // Helvetica runs wider than most book faces: the line is narrowed to the old line's
            // width, within limits that keep it readable.
            const double width = text_width(ctx, helvetica, change.new_lines[i]) * old_line.size;
            const double wanted = old_line.bbox.x1 - old_line.origin.x;
            drawn[c].push_back({hex[c][i].c_str(), old_line.origin.x, old_line.origin.y, old_line.size,
                                std::clamp(100 * wanted / width, 60.0, 140.0)});
        }
    }
    std::vector<std::vector<std::string>> front_hex;
    std::vector<std::vector<const char*>> front(front_pages);
    for (int p = 0; p < front_pages; ++p) {
        front_hex.push_back(front_page_lines(ctx, helvetica, p, first_page.x1 - first_page.x0 - 144, rng));
        for (const std::string& line : front_hex.back()) front[p].push_back(line.c_str());
    }

    pdf_obj* font = nullptr;
    fz_var(font);
    fz_try(ctx) {
        font = pdf_add_simple_font(ctx, doc, helvetica, PDF_SIMPLE_ENCODING_LATIN);
        for (size_t c = 0; c < changes.size(); ++c)
            revise_page(ctx, doc, changes[c].page, changes[c].block.bbox, font, drawn[c].data(),
                        drawn[c].size());
        for (int p = 0; p < front_pages; ++p)
            insert_text_page(ctx, doc, p, first_page, font, front[p].data(), front_lines);
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        options.dont_regenerate_id = 1;  // a new ID would be random: the same seed gives the same file
        pdf_save_document(ctx, doc, new_path.c_str(), &options);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, font);
        fz_drop_font(ctx, helvetica);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) fail("cannot write " + new_path);

    write_file(QDir(folder).filePath("truth.json"), QJsonDocument(truth_json(changes, page_count)).toJson());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d pages, %d reworded and %d removed paragraphs, %d pages in front; %.1f s\n",
                new_path.c_str(), page_count + front_pages, reworded_count, removed_count, front_pages,
                seconds);
    std::printf("paragraphs passed over because their redaction moved other text: %d of %d tried\n",
                passed_over, passed_over + int(changes.size()));
    check(ctx, new_path, changes, old_pages);
    fz_drop_context(ctx);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned seed = 1;
    bool valid = argc == 3;
    if (argc == 5 && std::string(argv[3]) == "--seed") seed = QString(argv[4]).toUInt(&valid);
    if (!valid) {
        std::fprintf(stderr, "usage: %s OLD.pdf OUT_FOLDER [--seed N]\n", argv[0]);
        return 2;
    }
    try {
        make_revision(argv[1], QString::fromLocal8Bit(argv[2]), seed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_revision: %s\n", e.what());
        return 1;
    }
    return 0;
}
