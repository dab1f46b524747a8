// A JSON object written piece by piece comes out in the very bytes Qt's
// writer gives for the whole of it, which is what the exchange file and
// `reckora-cli list --json` always were.

#include "core/jsonstream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// `document` written through a JsonObjectWriter, every list of objects as
// a list written item by item; the pieces the sink was handed, in order.
QList<QByteArray> writtenInPieces(const QJsonObject &document)
{
    // The sink is given a view, so the bytes are copied at once and each piece stays valid however
    // the writer reuses its buffer.
    QList<QByteArray> pieces;
    JsonObjectWriter writer(
        [&pieces](QByteArrayView bytes) { pieces.append(bytes.toByteArray()); });
    // QJsonObject iterates in sorted key order, the order QJsonDocument writes in too, so members
    // go out one by one with no sorting here.
    for (auto it = document.begin(); it != document.end(); ++it) {
        const QJsonArray list = it->toArray();
        // all_of is true over nothing, so an empty array goes through beginList() and endList()
        // with no item between. isArray() is still needed: toArray() gives an empty array for a
        // number or a string as well.
        const bool objects =
            it->isArray() &&
            std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isObject(); });
        // Kept in a variable because the Latin-1 view handed to member() and beginList() does not
        // own its characters. Keys outside Latin-1 would be changed here, so the test documents
        // keep to ASCII keys.
        const QByteArray key = it.key().toLatin1();
        if (!objects) {
            writer.member(QLatin1StringView(key), *it);
            continue;
        }
        writer.beginList(QLatin1StringView(key));
        for (const QJsonValue &item : list)
            writer.item(item.toObject());
        writer.endList();
    }
    writer.finish();
    return pieces;
}

// Texts whose escapes are easy to get wrong.
const QString kEscapes = QStringLiteral("quote \" back \\ slash / tab \t line \n cr \r bell \x07 "
                                        "esc \x1b del \x7f");

} // namespace

class TestJsonStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesWhatQtWritesForTheWhole_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::newRow("empty") << QJsonObject();
        QTest::newRow("values only") << QJsonObject{
            {"format", "x"}, {"version", 1},     {"half", 0.5}, {"big", 1e20},
            {"tiny", 1e-5},  {"third", 1.0 / 3}, {"yes", true}, {"none", QJsonValue()}};
        QTest::newRow("empty list between values")
            << QJsonObject{{"a", 1}, {"list", QJsonArray()}, {"z", "end"}};
        QTest::newRow("list last") << QJsonObject{{"a", 1}, {"list", QJsonArray{QJsonObject()}}};
        // Lists inside an item, such as "inputs", reach the writer as part of one item() call;
        // writtenInPieces() takes only top-level lists apart. The row therefore checks the
        // indentation of nested values too.
        QTest::newRow("nested items") << QJsonObject{
            {"calculators",
             QJsonArray{QJsonObject{{"title", kEscapes},
                                    {"inputs", QJsonArray{QJsonObject{{"unit", QJsonValue()}}}},
                                    {"outputs", QJsonArray()}},
                        QJsonObject{{"title", "Größe °C 😀"}, {"hidden", false}}}},
            {"format", "reckora-calculators"},
            {"properties",
             QJsonArray{QJsonObject{
                 {"name", "Length"},
                 {"units", QJsonArray{QJsonObject{{"name", "ft"}, {"factor", 1 / 0.3048}}}}}}},
            {"version", 1}};
        // 300 texts of 700 characters make at least 210000 bytes. The letter moves on with each
        // item (25 gives z, 26 gives a again), so a piece lost or swapped shows up in the
        // comparison.
        QJsonArray many;
        for (int i = 0; i < 300; ++i)
            many.append(QJsonObject{{"i", i}, {"text", QString(700, QChar(u'a' + i % 26))}});
        QTest::newRow("more than a piece") << QJsonObject{{"items", many}, {"z", 0}};
    }
    void writesWhatQtWritesForTheWhole()
    {
        QFETCH(QJsonObject, document);
        const QList<QByteArray> pieces = writtenInPieces(document);
        const QByteArray whole = QJsonDocument(document).toJson(QJsonDocument::Indented);
        QCOMPARE(pieces.join(), whole);
        // Written as it goes: each piece is handed on once it is full, not
        // held until the end.
        QVERIFY(pieces.size() > whole.size() / JsonObjectWriter::kPiece);
        // The last piece is left out, as it holds whatever remained. For a document shorter than
        // kPiece the division above gives 0, so one piece is enough.
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            QVERIFY(pieces.at(i).size() >= JsonObjectWriter::kPiece);
    }

    void quotesAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("Area of a rectangle");
        QTest::newRow("escapes") << kEscapes;
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("every control character") << controls;
        QTest::newRow("two and three bytes") << QStringLiteral("é ß € \u2028 \uFFFE \uFFFF");
        QTest::newRow("four bytes") << QStringLiteral("😀 𝄞");
        QTest::newRow("lone high surrogate last") << QString(QChar(0xD83D));
        QTest::newRow("lone high surrogate before text")
            << (QString(QChar(0xD83D)) + QStringLiteral("x"));
        QTest::newRow("lone low surrogate") << (QStringLiteral("x") + QChar(0xDE00));
        // The first half has no partner, while D83D DE00 after it form one character: a pair must
        // not be sought once and then given up.
        QTest::newRow("two high surrogates, then a low")
            << (QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00));
    }
    void quotesAsQtDoes()
    {
        QFETCH(QString, text);
        QByteArray quoted;
        JsonObjectWriter::appendQuoted(quoted, text);
        // The text is wrapped in an array and the brackets are cut off again: x becomes ["x"],
        // five bytes, and mid(1, 3) leaves "x" with its quotes.
        const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        QCOMPARE(quoted, list.mid(1, list.size() - 2));
    }
};

QTEST_GUILESS_MAIN(TestJsonStream)
#include "tst_jsonstream.moc"
