// The customer's answers from an XFDF file: the same threads as in a PDF, named by the annotations'
// names instead of their objects.
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "base/error.h"
#include "reports/answer_threads.h"
#include "reports/pdf_answers.h"

namespace tallimar {

namespace {

[[noreturn]] void refuse(const QString& path, const QString& why) {
    throw Error(QStringLiteral("Cannot read %1: %2").arg(path, why).toStdString());
}

// The text of a <contents-richtext> (an XHTML body): its characters, a line end after every
// paragraph and at every <br/>. Leaves the reader after the element's end.
QString rich_text(QXmlStreamReader& xml, ReadBudget& budget) {
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        budget.step();
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                if (xml.name() == u"br") text += u'\n';
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                if (depth > 0 && (xml.name() == u"p" || xml.name() == u"div") && !text.endsWith(u'\n'))
                    text += u'\n';
                break;
            case QXmlStreamReader::Characters:
                text += xml.text();
                break;
            default:
                break;
        }
    }
    return text;
}

// One annotation element of <annots>, its texts held to their limits; leaves the reader after the
// element's end.
ThreadAnnotation read_annotation(QXmlStreamReader& xml, ReadBudget& budget) {
    ThreadAnnotation a;
    const QXmlStreamAttributes attributes = xml.attributes();
    bool ok = false;
    const int page = attributes.value(QLatin1String("page")).toInt(&ok);
    a.page_index = ok && page >= 0 ? page : -1;
    a.subtype = xml.name().toString();
    a.name = attributes.value(QLatin1String("name")).toString();
    a.key = a.name;
    if (attributes.hasAttribute(QLatin1String("inreplyto")))
        a.in_reply_to = attributes.value(QLatin1String("inreplyto")).toString();
    a.group = attributes.value(QLatin1String("replyType")).compare(u"group", Qt::CaseInsensitive) == 0;
    a.author = attributes.value(QLatin1String("title")).toString();
    a.modified = pdf_date_time(
        capped_text(attributes.value(QLatin1String("date")).toString(), answer_text_limit::date));
    a.state = attributes.value(QLatin1String("state")).toString();
    a.state_model = attributes.value(QLatin1String("statemodel")).toString();
    QString rich;
    bool has_contents = false;
    while (xml.readNextStartElement()) {
        budget.step();
        if (xml.name() == u"contents") {
            a.contents = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            has_contents = true;
        } else if (xml.name() == u"contents-richtext") {
            rich = rich_text(xml, budget);
        } else {
            xml.skipCurrentElement();
        }
    }
    if (!has_contents) a.contents = rich;
    cap_annotation_texts(a);
    budget.charge(sizeof(ThreadAnnotation));
    for (const QString* text :
         {&a.key, &a.subtype, &a.name, &a.author, &a.contents, &a.state, &a.state_model})
        budget.charge_text(*text);
    return a;
}

}  // namespace

CustomerAnswers read_xfdf_answers(const QString& path) {
    ReadBudget budget(QFileInfo(path).fileName());
    return read_xfdf_answers(path, budget);
}

CustomerAnswers read_xfdf_answers(const QString& path, ReadBudget& budget) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) refuse(path, file.errorString());
    // A device that is not a plain file gives no size: the read stops one byte past the limit.
    if (file.size() > max_xfdf_bytes) refuse(path, QStringLiteral("the file is too large for an XFDF file"));
    const QByteArray bytes = file.read(max_xfdf_bytes + 1);
    if (bytes.size() > max_xfdf_bytes) refuse(path, QStringLiteral("the file is too large for an XFDF file"));
    // The bytes, and the text the XML reader decodes them into.
    budget.charge(std::size_t(bytes.size()) * 3);

    budget.count_rows_as(QStringLiteral("comments"), max_answer_comments);
    std::vector<ThreadAnnotation> annotations;
    QXmlStreamReader xml(bytes);
    bool root = false;
    while (!xml.atEnd()) {
        budget.step();
        switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                // Entities declared there could expand into far more than the file holds; XFDF
                // files declare none.
                refuse(path, QStringLiteral("it declares a document type, which an XFDF file does not"));
            case QXmlStreamReader::EntityReference:
                refuse(path, QStringLiteral("it refers to an entity the file does not define"));
            case QXmlStreamReader::StartElement:
                if (!root) {
                    if (xml.name() != u"xfdf") refuse(path, QStringLiteral("it is not an XFDF file"));
                    root = true;
                } else if (xml.name() == u"annots") {
                    while (xml.readNextStartElement()) {
                        budget.step();
                        annotations.push_back(read_annotation(xml, budget));
                        budget.add_row();
                    }
                } else {
                    xml.skipCurrentElement();
                }
                break;
            default:
                break;
        }
    }
    if (!root) refuse(path, QStringLiteral("it is not an XFDF file"));
    if (xml.hasError())
        refuse(path, QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    return answers_from_threads(annotations, budget);
}

}  // namespace tallimar
