#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QStringView>

#include <functional>

// A JSON object written as it is made, in the very bytes
// QJsonDocument(object).toJson(QJsonDocument::Indented) gives for the whole
// of it, so that a list of a hundred thousand items is never held at once.
// The members must come in the order a QJsonObject keeps them, by key; a
// member is a value given whole or a list of objects given one by one.
class JsonObjectWriter {
public:
    // Where the bytes go, in pieces of about kPiece bytes, in order. It may
    // throw to end the writing.
    using Sink = std::function<void(QByteArrayView)>;
    static constexpr qsizetype kPiece = 64 * 1024;

    explicit JsonObjectWriter(Sink sink);

    void member(QLatin1StringView key, const QJsonValue &value);
    // A member whose value is a list of objects: item() for each, then
    // endList().
    void beginList(QLatin1StringView key);
    void item(const QJsonObject &object);
    // An item written by the caller, as Qt's writer would write it at depth
    // 2 (its lines indented by 8 spaces, more inside): a reader of a hundred
    // thousand small items spends most of its time making QJsonObjects.
    void item(QByteArrayView written);
    void endList();
    // Closes the object and hands the sink what it has not had yet.
    void finish();

    // `text` as a JSON string, quotes and escapes as Qt's writer makes
    // them: characters below U+0020, '"' and '\' escaped, the others in
    // UTF-8, and a UTF-16 unit that is no character (a lone surrogate) as
    // "\u" and four lowercase hex digits.
    static void appendQuoted(QByteArray &to, QStringView text);

private:
    void startMember();
    void pass();

    Sink m_sink;
    QByteArray m_pending;
    bool m_anyMember = false;
    qsizetype m_items = 0;
};
