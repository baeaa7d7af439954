/*
 * Builds note texts from a store's review points and writes placed notes out as XFDF.
 * notes_from_store yields notes at page-relative positions, while xfdf_document takes notes that
 * already have rectangles, so a placing step has to run between the two. The round picks which
 * text builder a point goes through.
 */
#include "reports/comment_notes.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include "reports/report_layout.h"
#include "review/customer_response.h"
#include "review/document_points.h"

namespace tallimar {

namespace {

constexpr char xfdf_namespace[] = "http://ns.adobe.com/xfdf/";

// The date form of PDF and XFDF, in UTC.
QString pdf_date(const QDateTime& time) {
    // The Z is only appended as a letter, so the time must be converted first: 14:30:00 at UTC+2
    // ends in 123000Z.
    return QStringLiteral("D:") + time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z';
}

QString number(double value) {
    // The point stops the cutting of zeros: 12.500 becomes 12.5, and 100.000 becomes "100." and
    // then 100, not 1.
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    // A small negative such as -0.0004 rounds to "-0.000" and is cut to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString xfdf_rect(const QRectF& r) {
    // No axis is flipped here, so the rectangle must already be in the coordinates the file is to
    // carry.
    return number(r.left()) + u',' + number(r.top()) + u',' + number(r.right()) + u',' + number(r.bottom());
}

}  // namespace

QString note_contents(const QString& id, const QString& internal, const QString& response,
                      Audience audience) {
    // The id and colon stay when the response is empty, as it can be for the team.
    QString text = id + QStringLiteral(": ") + trim_text(response);
    const QString remark = trim_text(internal);
    if (audience == Audience::Internal && !remark.isEmpty()) text += QLatin1String(note_remark_lead) + remark;
    return text;
}

QString next_round_note_contents(const DocumentPoint& point, Audience audience) {
    // The status goes in even without a reply or remark, so note_status_lead always marks the end
    // of the response.
    QString text = point.id + QStringLiteral(": ") + trim_text(point.response) +
                   QLatin1String(note_status_lead) + status_text(point.status);
    const QString reply = trim_text(point.customer_reply);
    if (!reply.isEmpty()) text += QStringLiteral("\nCustomer reply: ") + reply;
    const QString remark = trim_text(point.internal);
    if (audience == Audience::Internal && !remark.isEmpty()) text += QLatin1String(note_remark_lead) + remark;
    return text;
}

pdf::PageNotes notes_from_store(const CommentStore& store, int page_count, const QString& author,
                                Audience audience, Round round) {
    pdf::PageNotes notes;
    for (const PagePoints& page : document_points(store, page_count)) {
        for (const DocumentPoint& point : page.points) {
            // A note stands somewhere on its page; a point that has no place there yet gets none.
            if (!point.placed || !in_round(point.status, round)) continue;
            if (audience == Audience::Customer && customer_response(point.id, point.response).isEmpty())
                continue;
            // The fields are filled by position, so their order must match the note type's. The
            // coordinates are shares of the page size: 0.5 on a page 600 wide is 300.
            notes[page.page_index].push_back(
                {point.id, trim_text(author),
                 round == Round::Next ? next_round_note_contents(point, audience)
                                      : note_contents(point.id, point.internal, point.response, audience),
                 point.norm_x, point.norm_y, point.key});
        }
    }
    return notes;
}

QString xml_safe_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Pairs are copied whole before the filter below, which drops every surrogate it sees;
        // U+1F600 is two units and would otherwise vanish.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
        out += c;
    }
    return out;
}

QByteArray xfdf_document(const std::vector<pdf::PlacedNote>& notes, const QString& pdf_file_name,
                         const QDateTime& created) {
    const QString date = pdf_date(created);
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Declared before the root element is started, so that it lands on the root and the elements
    // need no prefix.
    xml.writeDefaultNamespace(QString::fromLatin1(xfdf_namespace));
    xml.writeStartElement(QString::fromLatin1(xfdf_namespace), "xfdf");
    xml.writeAttribute("xml:space", "preserve");
    xml.writeStartElement("annots");
    for (const pdf::PlacedNote& note : notes) {
        // Counted from 0, unlike the matrix's page column.
        const QString page = QString::number(note.page_index);
        xml.writeStartElement("text");
        xml.writeAttribute("page", page);
        xml.writeAttribute("rect", xfdf_rect(note.rect));
        xml.writeAttribute("name", xml_safe_text(pdf::note_name(note.id, note.key)));
        if (!note.author.isEmpty()) xml.writeAttribute("title", xml_safe_text(note.author));
        xml.writeAttribute("creationdate", date);
        xml.writeAttribute("date", date);
        xml.writeAttribute("color", "#FFD100");
        xml.writeAttribute("flags", "print,norotate");
        xml.writeAttribute("icon", "Comment");
        xml.writeTextElement("contents", xml_safe_text(note.contents));
        // Attributes written next belong to the popup, so those of the text element must all come
        // before its contents. An empty element closes itself; the single end below closes the
        // text element.
        xml.writeEmptyElement("popup");
        xml.writeAttribute("page", page);
        xml.writeAttribute("rect", xfdf_rect(note.popup_rect));
        xml.writeAttribute("open", "no");
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEmptyElement("f");
    xml.writeAttribute("href", xml_safe_text(pdf_file_name));
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

}  // namespace tallimar
