/*
 * Builds an indented JSON object as text in one buffer, m_pending, and hands it to the sink once
 * it is large enough, so that memory is bounded by a piece and the largest item rather than by the
 * document. Members are added in turn; a list is opened, given its items and closed before the
 * next member starts; finish() comes last and sends the remainder. None of this order is checked.
 * Commas go before a member or an item, not after it, because the writer cannot know which one is
 * the last.
 */
#include "core/jsonstream.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Qt's own writer makes every piece, so that escapes and numbers come out
// exactly as in a document written whole: a piece is cut from a small
// document that holds it at the depth it has in the whole one.
QByteArray indented(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace

JsonObjectWriter::JsonObjectWriter(Sink sink) : m_sink(std::move(sink))
{
    m_pending = "{\n";
}

void JsonObjectWriter::startMember()
{
    if (m_anyMember)
        m_pending += ",\n";
    m_anyMember = true;
}

void JsonObjectWriter::member(QLatin1StringView key, const QJsonValue &value)
{
    startMember();
    // "{\n", the member at depth 1, "\n}\n".
    const QByteArray whole = indented(QJsonObject{{key, value}});
    // The frame is 2 bytes before the member and 3 after it, hence the 5.
    m_pending += QByteArrayView(whole).sliced(2, whole.size() - 5);
    pass();
}

void JsonObjectWriter::beginList(QLatin1StringView key)
{
    startMember();
    m_pending += "    \"";
    m_pending += QByteArrayView(key);
    m_pending += "\": [\n";
    m_items = 0;
}

void JsonObjectWriter::item(const QJsonObject &object)
{
    if (m_items++ > 0)
        m_pending += ",\n";
    // {"": [object]}: "{\n    \"\": [\n", the object at depth 2,
    // "\n    ]\n}\n".
    constexpr qsizetype kBefore = 12;
    constexpr qsizetype kAfter = 9;
    const QByteArray whole = indented(QJsonObject{{QLatin1StringView(), QJsonArray{object}}});
    m_pending += QByteArrayView(whole).sliced(kBefore, whole.size() - kBefore - kAfter);
    pass();
}

void JsonObjectWriter::item(QByteArrayView written)
{
    if (m_items++ > 0)
        m_pending += ",\n";
    m_pending += written;
    pass();
}

void JsonObjectWriter::endList()
{
    // An empty list skips this line break, since beginList() has already written one: its brackets
    // then stand on two successive lines.
    if (m_items > 0)
        m_pending += '\n';
    m_pending += "    ]";
}

void JsonObjectWriter::finish()
{
    if (m_anyMember)
        m_pending += '\n';
    m_pending += "}\n";
    m_sink(m_pending);
    m_pending.resize(0); // keeps its room for the next piece
}

void JsonObjectWriter::pass()
{
    // Tested only after a whole member or item went in, so a piece can exceed kPiece by nearly
    // that much. The sink is given a view into m_pending, which is reused: it must copy what it
    // wants to keep.
    if (m_pending.size() < kPiece)
        return;
    m_sink(m_pending);
    m_pending.resize(0); // keeps its room for the next piece
}

void JsonObjectWriter::appendQuoted(QByteArray &to, QStringView text)
{
    const auto hex = [](char16_t digit) {
        return char(digit < 10 ? '0' + digit : 'a' + digit - 10);
    };
    const auto escape = [&](char16_t u) {
        to += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            to += hex((u >> shift) & 0xf);
    };
    to += '"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80) {
            if (!QChar::isSurrogate(u)) {
                // Two bytes below U+0800, three from there on: U+00E9 becomes C3 A9 and U+20AC
                // becomes E2 82 AC.
                if (u < 0x800) {
                    to += char(0xc0 | (u >> 6));
                } else {
                    to += char(0xe0 | (u >> 12));
                    to += char(0x80 | ((u >> 6) & 0x3f));
                }
                to += char(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && i + 1 < size && text[i + 1].isLowSurrogate()) {
                // ++i steps over the low half, so the pair is written once, as four bytes: D83D
                // DE00 is U+1F600, written F0 9F 98 80.
                const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
                to += char(0xf0 | (c >> 18));
                to += char(0x80 | ((c >> 12) & 0x3f));
                to += char(0x80 | ((c >> 6) & 0x3f));
                to += char(0x80 | (c & 0x3f));
            } else {
                escape(u);
            }
            continue;
        }
        if (u >= 0x20 && u != u'"' && u != u'\\') {
            to += char(u);
            continue;
        }
        switch (u) {
        case u'"':
            to += "\\\"";
            break;
        case u'\\':
            to += "\\\\";
            break;
        case u'\b':
            to += "\\b";
            break;
        case u'\f':
            to += "\\f";
            break;
        case u'\n':
            to += "\\n";
            break;
        case u'\r':
            to += "\\r";
            break;
        case u'\t':
            to += "\\t";
            break;
        default:
            escape(u);
        }
    }
    to += '"';
}
