/*
 * Builds the objects of each kind of demanding PDF as byte strings and hands them to
 * write_raw_pdf, which numbers them by their place in the list. An object's number is therefore
 * its index plus one, and the references written into the strings are computed from that rule.
 * Adding, removing or reordering an object shifts the numbers of those behind it. The cost lies in
 * repetition that a few bytes describe: tiny pattern steps, nested forms, a well-compressed
 * stream, or very many annotations or pages.
 */
#include "hostile_pdfs.h"

#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <stdexcept>

#include "pdf_fixtures.h"

namespace tallimar::test {

namespace {

QByteArray stream_object(const QByteArray& dictionary, const QByteArray& data) {
    // /Length counts the bytes as stored, so for a filtered stream it is the compressed size. The
    // line break before endstream is not part of it.
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// bytes bytes of `unit` repeated, deflated as they are made: the whole never sits in memory.
QByteArray deflated_repeat(const QByteArray& unit, qint64 bytes) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
    // The block holds whole units and ends at the first multiple of the unit at or above 1 MiB, so
    // unit must not be empty. The 19-byte unit of huge_content gives 1,048,591 bytes;
    // 1,500,000,000 bytes then take 1430 full blocks and a last one of 514,870, which may stop in
    // mid-unit.
    QByteArray block;
    while (block.size() < (1 << 20)) block += unit;
    QByteArray out;
    char buffer[1 << 16];
    qint64 left = bytes;
    do {
        const qint64 take = std::min<qint64>(left, block.size());
        left -= take;
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = uInt(take);
        // Z_FINISH goes with the last block and makes deflate write the end of the stream. With
        // bytes at 0 the outer loop still runs once, so the result is a complete, empty stream.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves room. Only then is the input used up and next_in free to move on.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    return out;
}

const QByteArray letter = "/MediaBox [0 0 612 792]";

// Catalog, one /Pages node over the given page objects (numbered from 3), then the pages.
QList<QByteArray> one_level_document(const QList<QByteArray>& pages, const QList<QByteArray>& more) {
    QByteArray kids;
    // Objects 1 and 2 are the catalog and the page node. With one page, that page is object 3 and
    // the objects in more start at 4; callers write their references to match.
    for (int i = 0; i < pages.size(); ++i) kids += QByteArray::number(3 + i) + " 0 R ";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>"};
    return objects + pages + more;
}

QList<QByteArray> tiny_step_pattern() {
    // The page is object 3, the pattern 4 and the content 5. At a step of 0.0001 the fill of 612
    // by 792 points spans 6,120,000 steps across and 7,920,000 down, about 4.8e13 tiles, each
    // overlapping its neighbours almost wholly.
    const QByteArray tile = "0 0 1 1 re f";
    return one_level_document(
        {"<< /Type /Page /Parent 2 0 R " + letter +
         " /Resources << /Pattern << /P0 4 0 R >> >> /Contents 5 0 R >>"},
        {stream_object(
             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 0.0001 /YStep 0.0001 "
             "/Resources << >>",
             tile),
         stream_object("", "/Pattern cs /P0 scn 0 0 612 792 re f")});
}

QList<QByteArray> form_fan(int pages) {
    constexpr int levels = 30;
    // Pages are objects 3 .. 3 + pages - 1, their one content stream the next; the forms follow,
    // each drawing the next one four times.
    const int contents = 3 + pages;
    // With one page the content is object 4 and the forms are objects 5 to 34. The form at a given
    // level is first_form + level, so the one it draws is one number higher.
    const int first_form = contents + 1;
    QList<QByteArray> forms;
    // Each form but the last draws its successor four times, so the last is reached 4^29 times,
    // about 2.9e17, for every drawing of the first. A scale of 0.6 with offsets of 0 and 4 lays
    // four 6-by-6 copies over the 10-by-10 box, overlapping by 2, so no copy falls outside the
    // clip.
    for (int level = 0; level < levels; ++level) {
        const bool last = level == levels - 1;
        const QByteArray resources =
            last ? "<< >>" : "<< /XObject << /X " + QByteArray::number(first_form + level + 1) + " 0 R >> >>";
        const QByteArray body = last ? "0 0 10 10 re f"
                                     : "q 0.6 0 0 0.6 0 0 cm /X Do Q q 0.6 0 0 0.6 4 0 cm /X Do Q "
                                       "q 0.6 0 0 0.6 0 4 cm /X Do Q q 0.6 0 0 0.6 4 4 cm /X Do Q";
        forms << stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + resources,
                               body);
    }
    const QList<QByteArray> page_objects(pages, "<< /Type /Page /Parent 2 0 R " + letter +
                                                    " /Resources << /XObject << /X " +
                                                    QByteArray::number(first_form) + " 0 R >> >> /Contents " +
                                                    QByteArray::number(contents) + " 0 R >>");
    return one_level_document(page_objects,
                              QList<QByteArray>{stream_object("", "q 50 0 0 50 50 200 cm /X Do Q")} + forms);
}

QList<QByteArray> huge_content(qint64 bytes) {
    // Each repeated unit saves the state, applies an identity matrix and restores, so it paints
    // nothing and leaves no state behind; the work is purely in reading the operators.
    return one_level_document(
        {"<< /Type /Page /Parent 2 0 R " + letter + " /Contents 4 0 R >>"},
        {stream_object("/Filter /FlateDecode", deflated_repeat("q 1 0 0 1 0 0 cm Q\n", bytes))});
}

QList<QByteArray> many_annotations(int count) {
    // Page 3, its annotations from object 4 on.
    QByteArray annots;
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {}};
    for (int i = 0; i < count; ++i) {
        annots += QByteArray::number(4 + i) + " 0 R ";
        // Keeps every square inside the page: x runs from 20 to at most 589 and y to at most 767,
        // plus 5 for the size. Annotation 100 lands at x = 150 and y = 23.
        const int x = 20 + (i * 7) % 570, y = 20 + (i / 81 * 3) % 750;
        objects << "<< /Type /Annot /Subtype /Square /Rect [" + QByteArray::number(x) + ' ' +
                       QByteArray::number(y) + ' ' + QByteArray::number(x + 5) + ' ' +
                       QByteArray::number(y + 5) + "] /C [1 0 0] >>";
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R " + letter + " /Annots [" + annots + "] >>";
    return objects;
}

// count pages sharing one content stream (object 3), as kids of nodes of at most 32 kids each.
QList<QByteArray> many_pages(int count, int fan_out) {
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              {},
                              stream_object("", "BT /F1 24 Tf 72 700 Td (A page) Tj ET"),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    // Level by level from the leaves: each entry is an object number and its page count.
    QList<std::pair<int, int>> level;
    for (int i = 0; i < count; ++i) {
        // An empty string marks a page whose text is still to be written, because its /Parent is
        // not known yet. The page's number is fixed already: the first one is object 5.
        objects << QByteArray();
        level << std::pair{int(objects.size()), 1};
    }
    // Each round puts a layer of nodes over the level until it fits under the root. 60,000 pages
    // with a fan_out of 32 give 1875, 59 and then 2 nodes. A count above fan_out needs a fan_out
    // of at least 2, or the level would never shrink; a count equal to it skips the loop.
    while (level.size() > fan_out) {
        QList<std::pair<int, int>> up;
        for (int i = 0; i < level.size(); i += fan_out) {
            objects << QByteArray();
            up << std::pair{int(objects.size()), 0};
        }
        for (int i = 0; i < level.size(); ++i) up[i / fan_out].second += level[i].second;
        for (int n = 0; n < up.size(); ++n) {
            QByteArray kids;
            for (int i = n * fan_out; i < std::min(int(level.size()), (n + 1) * fan_out); ++i)
                kids += QByteArray::number(level[i].first) + " 0 R ";
            objects[up[n].first - 1] =
                "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(up[n].second) + " >>";
        }
        // Each kid names the node above it.
        for (int i = 0; i < level.size(); ++i) {
            QByteArray& kid = objects[level[i].first - 1];
            // An empty kid is a page and is written whole. Otherwise it is a node from the round
            // before, and its /Parent goes in just ahead of the closing ">>", the last two bytes.
            if (kid.isEmpty())
                kid = "<< /Type /Page /Parent " + QByteArray::number(up[i / fan_out].first) + " 0 R " +
                      letter + " /Resources << /Font << /F1 4 0 R >> >> /Contents 3 0 R >>";
            else
                kid.insert(kid.size() - 2, "/Parent " + QByteArray::number(up[i / fan_out].first) + " 0 R ");
        }
        level = up;
    }
    QByteArray kids;
    for (const auto& [object, pages] : level) kids += QByteArray::number(object) + " 0 R ";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    // The kids of the root are nodes, or bare pages when no layer was needed. Such a page is first
    // written without /Parent, so that the insertion below serves both.
    for (const auto& [object, pages] : level) {
        QByteArray& kid = objects[object - 1];
        if (kid.isEmpty())
            kid = "<< /Type /Page " + letter + " /Resources << /Font << /F1 4 0 R >> >> /Contents 3 0 R >>";
        kid.insert(kid.size() - 2, "/Parent 2 0 R ");
    }
    return objects;
}

}  // namespace

QString write_hostile_pdf(const QString& folder, const QString& name, HostilePdf kind,
                          const HostileSizes& sizes) {
    switch (kind) {
        case HostilePdf::TinyStepPattern:
            return write_raw_pdf(folder, name, tiny_step_pattern());
        case HostilePdf::FormFan:
            return write_raw_pdf(folder, name, form_fan(sizes.form_fan_pages));
        case HostilePdf::HugeContent:
            return write_raw_pdf(folder, name, huge_content(sizes.content_bytes));
        case HostilePdf::ManyAnnotations:
            return write_raw_pdf(folder, name, many_annotations(sizes.annotation_count));
        case HostilePdf::ManyPages:
            return write_raw_pdf(folder, name, many_pages(sizes.page_count, 32));
        case HostilePdf::ManyKids:
            return write_raw_pdf(folder, name, many_pages(sizes.kid_count, sizes.kid_count));
    }
    throw std::runtime_error("unknown kind of PDF");
}

}  // namespace tallimar::test
