/*
 * Moves calculators between a database and a JSON file, in both directions. Export resolves the
 * ids in each calculator row into names and gathers on the way the properties and units the file
 * must list. Reading needs no database: a byte-level reader drives a file reader, which checks the
 * contents before handing out any data. Import turns names back into ids inside one transaction,
 * creates what is missing, and either commits everything or, after a clash, rolls everything back.
 * Ids never enter the file; names are the only link between the two sides.
 */
#include "cli/exchange.h"

#include "calc/calculation.h"
#include "data/calculatorrow.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/idallocator.h"
#include "data/lists.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "eval/numberformat.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace Exchange {

namespace {

namespace M = Schema::Col::Main;
namespace G = Schema::Col::Group;
namespace P = Schema::Col::Property;
namespace U = Schema::Col::Units;

// Rows are read by column position, so the query has to deliver the whole row in the order of the
// table.
constexpr const char *kCalculatorsOfGroup = "select * from tbMain where GID = ?";

// Export takes only this text as shown and any other as hidden; import writes one of these two.
const QString kShown = QStringLiteral("0");
const QString kHidden = QStringLiteral("1");
// Kept as text because the ids in a unit list are text and are compared as such.
const QString kNoUnit = QString::number(Schema::kNoUnitId);

QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// Fifteen digits, since factors count as different from about the twelfth on. With the default of
// six, a message about two differing factors could show the same number twice.
QString factorText(double factor)
{
    return QString::number(factor, 'g', 15);
}

// The factors of one unit in two databases: the same unless they differ
// beyond what writing them as decimal text can do.
bool sameFactor(double a, double b)
{
    // The leeway is relative: around 1000 it is 1e-9, around 0.001 it is 1e-15. The comparison
    // includes equality so that two zeros count as the same.
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool usableFactor(double factor)
{
    // Infinity and NaN are refused along with zero and negative numbers. Export and the file
    // reader share this rule, so a factor that was exported can be read again.
    return std::isfinite(factor) && factor > 0;
}

// The comma-terminated entries of a unit list; anything after the last
// comma is not an entry.
QStringList unitListEntries(const QString &unitIdList)
{
    // Splitting "3,5,7," gives four parts, the last one empty, and three remain. Even an empty
    // text splits into one part, so there is always a last one to remove.
    QStringList entries = unitIdList.split(u',');
    entries.removeLast();
    return entries;
}

// Returns the recordset it was given, so that a caller can open it and test eof() in one
// expression. The caller keeps it, and the parameters fill the "?" markers in order.
Recordset &openRows(Recordset &rs, Connection &connection, const char *sql,
                    const QVariantList &params = {})
{
    rs.open(QString::fromLatin1(sql), connection, adOpenForwardOnly, adLockReadOnly, params);
    return rs;
}

// ---------------------------------------------------------------------------
// Export

class Exporter {
public:
    // One object serves a whole export. Its caches spare repeated queries for groups, units and
    // properties, and properties() returns only what earlier calls of calculator() have gathered,
    // so it has to be called last.
    explicit Exporter(Connection &connection) : m_connection(connection) {}

    QJsonObject calculator(Recordset &row)
    {
        const QString id = row.value(M::ID).toString();
        const QString title = row.value(M::Title).toString();
        const QString who = QStringLiteral("calculator %1 (%2)").arg(id, quoted(title));
        // The counts are stored as text, so they can be unreadable as well as too small. Without
        // at least one input and one output the file reader would refuse the calculator.
        const std::optional<int> noIn = countFrom(row.value(M::NoIn).toString());
        const std::optional<int> noOut = countFrom(row.value(M::NoOut).toString());
        if (!noIn || *noIn < 1 || !noOut || *noOut < 1)
            throw Error(
                QStringLiteral("%1: its numbers of inputs and outputs (\"%2\", \"%3\") "
                               "are not valid")
                    .arg(who, row.value(M::NoIn).toString(), row.value(M::NoOut).toString()));
        const QStringList entries = unitListEntries(row.value(M::UnitIdList).toString());
        // The list holds the units of the inputs and then those of the outputs: 2 inputs and 1
        // output need entries 0, 1 and 2. Further entries are ignored; fewer would make the
        // lookups below run past the end.
        if (entries.size() < *noIn + *noOut)
            throw Error(QStringLiteral("%1: its unit list has %2 entries for %3 inputs and "
                                       "outputs")
                            .arg(who)
                            .arg(entries.size())
                            .arg(*noIn + *noOut));

        // The columns of one kind lie side by side, so the first column plus k is the column of
        // item k. A blank label is an error here because readIo would reject it when the file is
        // read; an empty symbol is allowed.
        auto io = [&](const QString &kind, int k, int labelColumn, int symbolColumn,
                      const QString &unitId) {
            const QString label = row.value(labelColumn + k).toString();
            if (TrimBlanks(label).isEmpty())
                throw Error(QStringLiteral("%1: %2 %3 has no label").arg(who, kind).arg(k + 1));
            return QJsonObject{{"label", label},
                               {"symbol", row.value(symbolColumn + k).toString()},
                               {"unit", unitRef(unitId, who)}};
        };
        QJsonArray inputs;
        for (int k = 0; k < *noIn; ++k)
            inputs.append(io(QStringLiteral("input"), k, M::InLabel1, M::InSymbol1, entries.at(k)));
        QJsonArray outputs;
        for (int k = 0; k < *noOut; ++k) {
            QJsonObject o =
                io(QStringLiteral("output"), k, M::OutLabel1, M::OutSymbol1, entries.at(*noIn + k));
            // Only outputs carry a formula, and readIo demands one there.
            o.insert(QStringLiteral("formula"), row.value(M::Formula1 + k).toString());
            outputs.append(o);
        }
        return QJsonObject{{"title", title},
                           {"group", groupName(row.value(M::GID).toString(), who)},
                           {"hidden", row.value(M::DF).toString() != kShown},
                           {"description", row.value(M::Comments).toString()},
                           {"inputs", inputs},
                           {"outputs", outputs}};
    }

    // The names are walked in the order they were first met, because the hash that holds the units
    // has no dependable order of its own.
    [[nodiscard]] QJsonArray properties() const
    {
        QJsonArray list;
        for (const QString &name : m_propertyOrder) {
            QJsonArray units;
            for (const auto &[unit, factor] : m_units.value(name))
                units.append(QJsonObject{{"name", unit}, {"factor", factor}});
            list.append(QJsonObject{{"name", name}, {"units", units}});
        }
        return list;
    }

private:
    QString groupName(const QString &gid, const QString &who)
    {
        // Calculators share groups, so most lookups can end here. A name enters the cache only
        // after both checks below have passed.
        if (const auto it = m_groups.constFind(gid); it != m_groups.constEnd())
            return *it;
        Recordset rs;
        if (openRows(rs, m_connection, Sql::kGroupById, {gid}).eof())
            throw Error(
                QStringLiteral("%1: its group id %2 is not in the groups table").arg(who, gid));
        QString name = rs.value(G::Name).toString();
        if (TrimBlanks(name).isEmpty())
            throw Error(QStringLiteral("%1: its group %2 has no name").arg(who, gid));
        m_groups.insert(gid, name);
        return name;
    }

    // A unit as the file names it: its property's name and its own.
    QJsonValue unitRef(const QString &uid, const QString &who)
    {
        // No unit is written as null, which readIo reads back as an input or output without one.
        if (uid == kNoUnit)
            return QJsonValue::Null;
        // A hit skips addUnit as well: the unit was added to the list of its property when it was
        // first met.
        if (const auto it = m_unitRefs.constFind(uid); it != m_unitRefs.constEnd())
            return *it;
        Recordset rs;
        if (openRows(rs, m_connection, Sql::kUnitById, {uid}).eof())
            throw Error(
                QStringLiteral("%1: its unit id %2 is not in the units table").arg(who, uid));
        const QString name = rs.value(U::Name).toString();
        bool isNumber = false;
        const double factor = rs.value(U::Factor).toDouble(&isNumber);
        const QString propId = rs.value(U::PropID).toString();
        // The factor column may hold something that is not a number, so the conversion is tested
        // apart from the range.
        if (!isNumber || !usableFactor(factor))
            throw Error(
                QStringLiteral("%1: its unit %2 has no usable factor").arg(who, quoted(name)));
        // The property is resolved before the unit is added, since that puts the property's base
        // unit first in the list. When the unit is itself the base, addUnit finds it there and
        // adds nothing.
        const QString property = propertyName(propId, who);
        addUnit(property, name, factor, who);
        QJsonObject ref{{"property", property}, {"name", name}};
        m_unitRefs.insert(uid, ref);
        return ref;
    }

    QString propertyName(const QString &propId, const QString &who)
    {
        // Leaving here also skips the search for the base unit, which was done when the name was
        // first looked up.
        if (const auto it = m_propertyNames.constFind(propId); it != m_propertyNames.constEnd())
            return *it;
        Recordset rs;
        if (openRows(rs, m_connection, Sql::kPropertyById, {propId}).eof())
            throw Error(QStringLiteral("%1: its unit's property id %2 is not in the properties "
                                       "table")
                            .arg(who, propId));
        QString name = rs.value(P::Name).toString();
        if (TrimBlanks(name).isEmpty())
            throw Error(QStringLiteral("%1: its unit's property %2 has no name").arg(who, propId));
        m_propertyNames.insert(propId, name);
        // The property's base unit goes along, so that a database without
        // the property gets it whole: the factors are relative to it.
        Recordset units;
        for (openRows(units, m_connection, Sql::kUnitsOfProperty, {propId}); !units.eof();
             units.moveNext()) {
            // The base unit is the one with a factor of exactly 1, and the first one found is
            // enough. A property without such a unit simply contributes none.
            if (units.value(U::Factor).toDouble() == 1.0) {
                addUnit(name, units.value(U::Name).toString(), 1.0, who);
                break;
            }
        }
        return name;
    }

    void addUnit(const QString &property, const QString &name, double factor, const QString &who)
    {
        // This must be asked before the next statement, because operator[] creates the entry;
        // asked afterwards, the name would never reach the order list and properties() would leave
        // it out.
        if (!m_units.contains(property))
            m_propertyOrder.append(property);
        QList<std::pair<QString, double>> &units = m_units[property];
        for (const auto &[known, knownFactor] : std::as_const(units)) {
            if (known != name)
                continue;
            // Two properties of one name, each with a unit of one name.
            if (!sameFactor(knownFactor, factor))
                throw Error(QStringLiteral("%1: the unit %2 of %3 has two factors, %4 and %5")
                                .arg(who, quoted(name), quoted(property), factorText(knownFactor),
                                     factorText(factor)));
            // Same name and same factor: the entry stands for both, and the factor met first is
            // the one exported.
            return;
        }
        units.append({name, factor});
    }

    Connection &m_connection;
    QHash<QString, QString> m_groups;        // by GID
    QHash<QString, QString> m_propertyNames; // by PropID
    QHash<QString, QJsonObject> m_unitRefs;  // by UID
    // The keys of m_units in the order of their first use.
    QStringList m_propertyOrder;
    QHash<QString, QList<std::pair<QString, double>>> m_units; // by property name
};

// ---------------------------------------------------------------------------
// Reading a file
//
// The file is read as a stream, straight into the calculators it describes:
// only the members the format knows are kept, anything else is read past,
// and lists beyond their largest size are only counted. So what is held is
// never much more than the file itself, whatever the file holds.

// A JSON value where the format wants a plain one; of a list or an object
// only its kind is kept.
struct Scalar {
    // Missing is the starting state, so a member the file never mentions can be told from one that
    // is null. The other fields mean something only for the kind they belong to.
    enum Kind { Missing, Null, Bool, Number, String, List, Object } kind = Missing;
    QString text;
    double number = 0;
    bool flag = false;
};

// A reader that moves through the bytes once and builds no tree. Each method reads one construct
// and leaves m_p just behind it. A callback passed to object or list has to read exactly one
// value, or the separator expected after it will not be found. The bytes are not copied and must
// outlive the reader.
class JsonReader {
public:
    explicit JsonReader(QByteArrayView bytes)
        : m_begin(bytes.data()), m_p(bytes.data()), m_end(bytes.data() + bytes.size())
    {
    }

    // The position is counted from 0 and is where reading stopped, which may lie a little behind
    // the start of the faulty value.
    [[noreturn]] void fail(const char *what) const
    {
        throw Error(QStringLiteral("not a JSON file: %1 at byte %2")
                        .arg(QLatin1String(what))
                        .arg(m_p - m_begin));
    }

    // The next character after blanks, without reading it; 0 at the end.
    char peek()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
        return m_p < m_end ? *m_p : '\0';
    }

    void finish()
    {
        // A zero byte in the data also peeks as 0, so the position has to be compared as well.
        if (peek() != '\0' || m_p < m_end)
            fail("text after the end of the data");
    }

    // Reads an object, handing each member's name to `member`, which reads
    // the member's value.
    template <typename F> void object(F &&member)
    {
        enter('{');
        // The empty object is dealt with apart from the loop, so that a name is required after
        // each comma: {"a":1,} fails at the closing brace.
        if (peek() == '}') {
            leave();
            return;
        }
        for (;;) {
            if (peek() != '"')
                fail("a member name expected");
            // Copied out before the member is read, because nested texts reuse the same buffer.
            const QString key = string();
            if (peek() != ':')
                fail("\":\" expected");
            ++m_p;
            member(key);
            const char c = peek();
            if (c == '}')
                break;
            if (c != ',')
                fail("\",\" or \"}\" expected");
            ++m_p;
        }
        leave();
    }

    // Reads a list, calling `item` with each item's index to read it.
    template <typename F> void list(F &&item)
    {
        enter('[');
        if (peek() == ']') {
            leave();
            return;
        }
        for (qsizetype i = 0;; ++i) {
            // After a comma the callback has to find a value, so "[1,]" fails when it meets the
            // bracket.
            item(i);
            const char c = peek();
            if (c == ']')
                break;
            if (c != ',')
                fail("\",\" or \"]\" expected");
            ++m_p;
        }
        leave();
    }

    // Any value; a list or an object is read past.
    Scalar value()
    {
        // Values read past are still checked in full, so a syntax error is found in members the
        // format does not know. Nested values come back here by recursion, bounded by the depth
        // that enter counts.
        Scalar s;
        switch (peek()) {
        case '{':
            object([this](const QString &) { (void)value(); });
            s.kind = Scalar::Object;
            break;
        case '[':
            list([this](qsizetype) { (void)value(); });
            s.kind = Scalar::List;
            break;
        case '"':
            s.kind = Scalar::String;
            s.text = string();
            break;
        case 't':
            literal("true");
            s.kind = Scalar::Bool;
            s.flag = true;
            break;
        case 'f':
            literal("false");
            s.kind = Scalar::Bool;
            break;
        case 'n':
            literal("null");
            s.kind = Scalar::Null;
            break;
        // Everything else is tried as a number, including the end of the data; number() reports
        // whatever does not begin like one.
        default:
            s.kind = Scalar::Number;
            s.number = number();
        }
        return s;
    }

private:
    // Each level of nesting costs stack, so the depth has a limit: 256 levels are read, the 257th
    // fails. leave() lowers the count again, so lists standing side by side do not add up.
    static constexpr int kMaxDepth = 256;

    void enter(char open)
    {
        if (peek() != open)
            fail(open == '{' ? "\"{\" expected" : "\"[\" expected");
        if (++m_depth > kMaxDepth)
            fail("lists and objects nested too deeply");
        ++m_p;
    }

    void leave()
    {
        ++m_p; // the closing bracket, already seen
        --m_depth;
    }

    void literal(const char *word)
    {
        const auto size = static_cast<qsizetype>(std::strlen(word));
        // The length is tested first so that the comparison stays within the data. Only the start
        // is compared: "trueish" passes here and fails when the caller looks for a comma or a
        // bracket.
        if (m_end - m_p < size || std::memcmp(m_p, word, static_cast<size_t>(size)) != 0)
            fail("a value expected");
        m_p += size;
    }

    // The syntax is walked by hand because std::from_chars accepts more than JSON does, such as
    // "inf", ".5" or "007". The conversion then gets exactly the characters that were walked, and
    // it does not depend on the locale.
    double number()
    {
        const char *start = m_p;
        auto digits = [this] {
            const char *from = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p - from;
        };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller fails
        // at the 1.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (digits() == 0)
            fail("a value expected");
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (digits() == 0)
                fail("digits expected after \".\"");
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (digits() == 0)
                fail("digits expected in the exponent");
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(start, m_p, value);
        // A number such as 1e999 is well formed but has no double to hold it; it is refused
        // instead of becoming infinity.
        if (ec == std::errc::result_out_of_range)
            fail("a number out of range");
        if (ec != std::errc() || end != m_p)
            fail("a number expected");
        return value;
    }

    static void appendUtf8(QByteArray &to, char32_t c)
    {
        // The lead byte tells the length and every further byte carries six bits. 0xE9 becomes C3
        // A9, since 0xE9 >> 6 is 3 and the low six bits are 0x29. The caller has already paired or
        // refused surrogates.
        if (c < 0x80) {
            to.append(static_cast<char>(c));
        } else if (c < 0x800) {
            to.append(static_cast<char>(0xC0 | (c >> 6)));
            to.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            to.append(static_cast<char>(0xE0 | (c >> 12)));
            to.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            to.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            to.append(static_cast<char>(0xF0 | (c >> 18)));
            to.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            to.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            to.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    char32_t hex4()
    {
        // Checked once for all four digits, so the loop needs no test for the end.
        if (m_end - m_p < 4)
            fail("four hex digits expected after \"\\u\"");
        char32_t c = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const char h = *m_p;
            // Each digit shifts the earlier ones up by four bits: "00e9" runs through 0, 0, 0xe
            // and 0xe9.
            c <<= 4;
            if (h >= '0' && h <= '9')
                c |= static_cast<char32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                c |= static_cast<char32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                c |= static_cast<char32_t>(h - 'A' + 10);
            else
                fail("four hex digits expected after \"\\u\"");
        }
        return c;
    }

    QString string()
    {
        ++m_p; // the opening quote, already seen
        // The text is gathered as UTF-8 bytes in a buffer that all texts share. Both returns
        // convert it into a QString of its own, so the next call cannot disturb the result.
        m_buffer.clear();
        bool ascii = true;
        for (;;) {
            const char *run = m_p;
            // Plain bytes are taken in whole runs. The cast is needed because bytes from 0x80 up
            // are negative where char is signed and would be mistaken for control characters.
            while (m_p < m_end && *m_p != '"' && *m_p != '\\' &&
                   static_cast<unsigned char>(*m_p) >= 0x20) {
                ascii = ascii && static_cast<unsigned char>(*m_p) < 0x80;
                ++m_p;
            }
            m_buffer.append(run, m_p - run);
            if (m_p >= m_end)
                fail("a text without its closing quote");
            // The run ends for one of four reasons: the data is over, a closing quote, a backslash
            // or a control character. The tests go through them in turn, so that only a backslash
            // is left below.
            if (*m_p == '"') {
                ++m_p;
                break;
            }
            if (*m_p != '\\')
                fail("a control character in a text");
            if (++m_p >= m_end)
                fail("a text without its closing quote");
            const char e = *m_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                m_buffer.append(e);
                break;
            case 'b':
                m_buffer.append('\b');
                break;
            case 'f':
                m_buffer.append('\f');
                break;
            case 'n':
                m_buffer.append('\n');
                break;
            case 'r':
                m_buffer.append('\r');
                break;
            case 't':
                m_buffer.append('\t');
                break;
            case 'u': {
                char32_t c = hex4();
                if (c >= 0xDC00 && c <= 0xDFFF)
                    fail("a lone surrogate in a \"\\u\" escape");
                if (c >= 0xD800 && c <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        fail("a lone surrogate in a \"\\u\" escape");
                    m_p += 2;
                    const char32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a lone surrogate in a \"\\u\" escape");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200, which is 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
                ascii = ascii && c < 0x80;
                appendUtf8(m_buffer, c);
                break;
            }
            default:
                // Steps back onto the unknown letter, so that the message gives its position.
                --m_p;
                fail("an unknown escape in a text");
            }
        }
        // For pure ASCII both decodings give the same text, so the UTF-8 decoder and its error
        // check can be skipped.
        if (ascii)
            return QString::fromLatin1(m_buffer);
        // Stateless makes a sequence cut off at the end an error instead of something held back
        // for more input. The error can be asked for only after the assignment to text, which is
        // what runs the decoding.
        QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decode(m_buffer);
        if (decode.hasError())
            fail("a text that is not UTF-8");
        return text;
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    QByteArray m_buffer;
};

QString text(const Scalar &v, const char *key, const QString &where, bool required)
{
    // Only a member left out counts as missing. An optional text given as null is refused like any
    // other value of the wrong kind.
    if (v.kind == Scalar::Missing && !required)
        return {};
    if (v.kind != Scalar::String)
        throw Error(QStringLiteral("%1: \"%2\" must be text").arg(where, QLatin1String(key)));
    return v.text;
}

QString name(const Scalar &v, const char *key, const QString &where)
{
    QString n = text(v, key, where, true);
    // Text made up of blanks is refused, but a good name is returned with its outer blanks,
    // exactly as the file has it.
    if (TrimBlanks(n).isEmpty())
        throw Error(QStringLiteral("%1: \"%2\" is empty").arg(where, QLatin1String(key)));
    return n;
}

QString listMustBe(const char *key, const QString &where)
{
    return QStringLiteral("%1: \"%2\" must be a list").arg(where, QLatin1String(key));
}

QString objectMustBe(const QString &where)
{
    return QStringLiteral("%1 must be an object").arg(where);
}

// The first error found in a part of the file, kept while the rest of it is
// read: the file's own checks go first, in a fixed order, whatever order its
// members come in. Messages of parts inside an object whose name is not
// read yet say only the rest of the place; the object's place goes in front.
struct FirstError {
    std::optional<QString> message;
    void keep(const QString &m)
    {
        if (!message)
            message = m;
    }
    // Does nothing when no error was kept. A kept ", unit 2: ..." raised with the place of its
    // property reads: property "Length", unit 2: ...
    void raise(const QString &placeInFront = {}) const
    {
        if (message)
            throw Error(placeInFront + *message);
    }
};

// Fills m_data while the JSON goes by. Errors in the contents are kept aside until the file has
// been read to its end, and only properties and calculators that passed their own checks are
// added. read() moves the data out, so an object is good for one file.
class FileReader {
public:
    explicit FileReader(QByteArrayView bytes) : m_json(bytes) {}

    FileData read()
    {
        // The value is still read to the end, so that a text which is not JSON is reported as that
        // and not as the wrong kind of file.
        if (m_json.peek() != '{') {
            (void)m_json.value();
            m_json.finish();
            throw Error(QStringLiteral("not a file of Reckora calculators"));
        }
        // Members may come in any order, so format and version are only noted here and judged when
        // everything has been read.
        Scalar format;
        Scalar version;
        Section properties;
        Section calculators;
        m_json.object([&](const QString &key) {
            if (key == QLatin1String("format"))
                format = m_json.value();
            else if (key == QLatin1String("version"))
                version = m_json.value();
            else if (key == QLatin1String("properties"))
                readSection(properties, "properties",
                            [this](qsizetype i, FirstError &error) { readProperty(i, error); });
            else if (key == QLatin1String("calculators"))
                readSection(calculators, "calculators",
                            [this](qsizetype i, FirstError &error) { readCalculator(i, error); });
            else
                (void)m_json.value();
        });
        m_json.finish();

        // The format goes before the version and both go before the contents, so that a foreign or
        // newer file is named as such and not blamed for a detail of its lists.
        if (format.kind != Scalar::String || format.text != QLatin1String(kFormatName))
            throw Error(
                QStringLiteral("not a file of Reckora calculators (\"format\" is not \"%1\")")
                    .arg(QLatin1String(kFormatName)));
        // 1 and 1.0 are the same number here; 1.5 and 0 are refused.
        if (version.kind != Scalar::Number || version.number != std::floor(version.number) ||
            version.number < 1)
            throw Error(QStringLiteral("\"version\" must be a whole number from 1"));
        if (version.number > kFormatVersion)
            throw Error(QStringLiteral("the file has format version %1; this reckora-cli reads "
                                       "version %2 and older")
                            .arg(version.number)
                            .arg(kFormatVersion));
        // A member left out gets the same message as one that is not a list.
        if (!properties.seen)
            throw Error(listMustBe("properties", QStringLiteral("the file")));
        properties.error.raise();
        if (!calculators.seen)
            throw Error(listMustBe("calculators", QStringLiteral("the file")));
        calculators.error.raise();
        // This can only run now: "calculators" may stand before "properties" in the file.
        checkUnitsAreListed();
        return std::move(m_data);
    }

private:
    struct Section {
        bool seen = false;
        FirstError error;
    };

    template <typename F> void readSection(Section &section, const char *key, F &&item)
    {
        // A member given twice counts as it is given last.
        if (section.seen) {
            // An error in the earlier copy is forgotten along with its contents. The interned
            // names may stay, since they only share storage and do not say what the file lists.
            section.error = {};
            if (QLatin1String(key) == QLatin1String("properties")) {
                m_data.properties.clear();
                m_propertyNames.clear();
                m_units.clear();
            } else {
                m_data.calculators.clear();
            }
        }
        section.seen = true;
        if (m_json.peek() != '[') {
            (void)m_json.value();
            section.error.keep(listMustBe(key, QStringLiteral("the file")));
            return;
        }
        m_json.list([&](qsizetype i) {
            // After the first error the remaining items are only read past, which is still needed
            // to reach the end of the list.
            if (section.error.message)
                (void)m_json.value();
            else
                item(i, section.error);
        });
    }

    void readProperty(qsizetype i, FirstError &error)
    {
        const QString where = QStringLiteral("property %1").arg(i + 1);
        if (m_json.peek() != '{') {
            (void)m_json.value();
            error.keep(objectMustBe(where));
            return;
        }
        // The name may come after the units, so the units are read without knowing whose they are.
        // Their errors are kept without the place of the property, which is put in front once the
        // name is known.
        Scalar nameValue;
        bool unitsSeen = false;
        FirstError unitsError; // after ", unit N" or ": "units" ..."
        QList<FileUnit> units;
        QSet<QString> unitNames;
        m_json.object([&](const QString &key) {
            if (key == QLatin1String("name")) {
                nameValue = m_json.value();
                return;
            }
            if (key != QLatin1String("units")) {
                (void)m_json.value();
                return;
            }
            unitsSeen = true;
            // A second "units" in the same property replaces the first one, its error included.
            unitsError = {};
            units.clear();
            unitNames.clear();
            if (m_json.peek() != '[') {
                (void)m_json.value();
                unitsError.keep(QStringLiteral(": \"units\" must be a list"));
                return;
            }
            m_json.list([&](qsizetype j) {
                if (unitsError.message) {
                    (void)m_json.value();
                    return;
                }
                try {
                    FileUnit u = readUnit(QStringLiteral(", unit %1").arg(j + 1));
                    if (unitNames.contains(u.name))
                        throw Error(QStringLiteral(", unit %1: %2 is listed twice")
                                        .arg(j + 1)
                                        .arg(quoted(u.name)));
                    // Recorded only for units that read well. Names are compared exactly as
                    // written, so "M" and "m" are two units.
                    unitNames.insert(u.name);
                    units.append(std::move(u));
                } catch (const Error &e) {
                    unitsError.keep(e.message());
                }
            });
        });
        // The checks run in a fixed order: the name, a property of that name already listed, a
        // missing list, then the units. Nothing is stored until all have passed, so a faulty
        // property leaves no trace in m_data or m_units.
        try {
            FileProperty p{intern(name(nameValue, "name", where)), {}};
            if (m_propertyNames.contains(p.name))
                throw Error(QStringLiteral("%1: %2 is listed twice").arg(where, quoted(p.name)));
            const QString of = QStringLiteral("property %1").arg(quoted(p.name));
            if (!unitsSeen)
                throw Error(listMustBe("units", of));
            unitsError.raise(of);
            for (const FileUnit &u : std::as_const(units))
                m_units.insert({p.name, u.name});
            p.units = std::move(units);
            m_propertyNames.insert(p.name);
            m_data.properties.append(std::move(p));
        } catch (const Error &e) {
            error.keep(e.message());
        }
    }

    // One unit of a property; `where` is the rest of its place.
    FileUnit readUnit(const QString &where)
    {
        if (m_json.peek() != '{') {
            (void)m_json.value();
            throw Error(objectMustBe(where));
        }
        Scalar nameValue;
        Scalar factor;
        m_json.object([&](const QString &key) {
            if (key == QLatin1String("name"))
                nameValue = m_json.value();
            else if (key == QLatin1String("factor"))
                factor = m_json.value();
            else
                (void)m_json.value();
        });
        FileUnit unit{intern(name(nameValue, "name", where)), 0};
        // A factor left out is of kind Missing and is refused here together with texts, zero and
        // negative numbers.
        if (factor.kind != Scalar::Number || !usableFactor(factor.number))
            throw Error(
                QStringLiteral("%1: \"factor\" must be a number greater than 0").arg(where));
        unit.factor = factor.number;
        return unit;
    }

    // The inputs or outputs of a calculator; past the most a calculator
    // has, items are only counted.
    struct IoList {
        bool seen = false;
        bool isList = false;
        // Goes on counting after items has stopped growing, so that the message about too many can
        // give the real number.
        qsizetype count = 0;
        QList<FileIo> items;
        FirstError error; // the rest of the place, after the calculator's
    };

    void readIoList(IoList &ios, const QString &kind, bool isOutput)
    {
        // A member given twice starts afresh, so nothing of the first copy remains.
        ios = IoList{};
        ios.seen = true;
        if (m_json.peek() != '[') {
            (void)m_json.value();
            return;
        }
        ios.isList = true;
        m_json.list([&](qsizetype k) {
            ++ios.count;
            // At most kMaxInOut items are kept. Items past that limit, or after an error, are read
            // past but still counted.
            if (k >= kMaxInOut || ios.error.message) {
                (void)m_json.value();
                return;
            }
            try {
                ios.items.append(readIo(QStringLiteral(", %1 %2").arg(kind).arg(k + 1), isOutput));
            } catch (const Error &e) {
                ios.error.keep(e.message());
            }
        });
    }

    FileIo readIo(const QString &where, bool isOutput)
    {
        if (m_json.peek() != '{') {
            (void)m_json.value();
            throw Error(objectMustBe(where));
        }
        Scalar label;
        Scalar symbol;
        Scalar formula;
        Scalar unitKind;
        Scalar property;
        Scalar unitName;
        m_json.object([&](const QString &key) {
            if (key == QLatin1String("label")) {
                label = m_json.value();
            } else if (key == QLatin1String("symbol")) {
                symbol = m_json.value();
            } else if (key == QLatin1String("formula")) {
                formula = m_json.value();
            } else if (key == QLatin1String("unit")) {
                // Clears the parts of an earlier "unit", so that a repeated one cannot combine the
                // property of the first with the name of the second.
                property = unitName = Scalar{};
                if (m_json.peek() != '{') {
                    unitKind = m_json.value();
                    return;
                }
                // The object is read member by member here instead of through value(), so its kind
                // has to be set by hand.
                unitKind.kind = Scalar::Object;
                m_json.object([&](const QString &unitKey) {
                    if (unitKey == QLatin1String("property"))
                        property = m_json.value();
                    else if (unitKey == QLatin1String("name"))
                        unitName = m_json.value();
                    else
                        (void)m_json.value();
                });
            } else {
                (void)m_json.value();
            }
        });
        FileIo f;
        f.label = name(label, "label", where);
        f.symbol = text(symbol, "symbol", where, false);
        // A formula given for an input is read but dropped. For an output the member must be
        // there, though its text may be empty.
        if (isOutput)
            f.formula = text(formula, "formula", where, true);
        // Null and a missing member both mean no unit and leave f.unit unset. A text or a number
        // is refused, not ignored.
        if (unitKind.kind != Scalar::Null && unitKind.kind != Scalar::Missing) {
            const QString unitWhere = where + QStringLiteral(", unit");
            if (unitKind.kind != Scalar::Object)
                throw Error(objectMustBe(unitWhere + QStringLiteral(" (or null)")));
            f.unit = {intern(name(property, "property", unitWhere)),
                      intern(name(unitName, "name", unitWhere))};
        }
        return f;
    }

    void readCalculator(qsizetype i, FirstError &error)
    {
        const QString where = QStringLiteral("calculator %1").arg(i + 1);
        if (m_json.peek() != '{') {
            (void)m_json.value();
            error.keep(objectMustBe(where));
            return;
        }
        Scalar title;
        Scalar group;
        Scalar description;
        Scalar hidden;
        IoList inputs;
        IoList outputs;
        m_json.object([&](const QString &key) {
            if (key == QLatin1String("title"))
                title = m_json.value();
            else if (key == QLatin1String("group"))
                group = m_json.value();
            else if (key == QLatin1String("description"))
                description = m_json.value();
            else if (key == QLatin1String("hidden"))
                hidden = m_json.value();
            else if (key == QLatin1String("inputs"))
                readIoList(inputs, QStringLiteral("input"), false);
            else if (key == QLatin1String("outputs"))
                readIoList(outputs, QStringLiteral("output"), true);
            else
                (void)m_json.value();
        });
        try {
            FileCalculator c;
            c.title = name(title, "title", where);
            // From here on messages carry the title as well as the number, which is why the title
            // is checked first.
            const QString named = where + QStringLiteral(" (%1)").arg(quoted(c.title));
            c.group = intern(name(group, "group", named));
            c.description = text(description, "description", named, false);
            if (hidden.kind != Scalar::Missing && hidden.kind != Scalar::Bool)
                throw Error(QStringLiteral("%1: \"hidden\" must be true or false").arg(named));
            // With the member left out the flag keeps its default of false, so the calculator is
            // shown.
            c.hidden = hidden.flag;
            // Both lists go through the same order of checks: is it a list, is its length allowed,
            // did an item fail. An overlong list is therefore reported as such even when one of
            // its items is wrong too. The items are moved out, so each list can be taken once.
            auto take = [&](IoList &ios, const char *key, const QString &kind) {
                if (!ios.isList)
                    throw Error(listMustBe(key, named));
                if (ios.count == 0 || ios.count > kMaxInOut)
                    throw Error(QStringLiteral("%1: %2 %3s, not %4")
                                    .arg(named, QStringLiteral("1 to %1").arg(kMaxInOut), kind)
                                    .arg(ios.count));
                ios.error.raise(named);
                return std::move(ios.items);
            };
            // Inputs are judged before outputs whatever their order in the file, so the same
            // faults give the same message.
            c.inputs = take(inputs, "inputs", QStringLiteral("input"));
            c.outputs = take(outputs, "outputs", QStringLiteral("output"));
            m_data.calculators.append(std::move(c));
        } catch (const Error &e) {
            error.keep(e.message());
        }
    }

    // Every unit a calculator uses is one the file lists with its factor.
    void checkUnitsAreListed() const
    {
        for (qsizetype i = 0; i < m_data.calculators.size(); ++i) {
            const FileCalculator &c = m_data.calculators.at(i);
            auto check = [&](const QList<FileIo> &ios, const char *kind) {
                for (qsizetype k = 0; k < ios.size(); ++k) {
                    const auto &unit = ios.at(k).unit;
                    // Property and unit are looked up as a pair: a unit of the same name under
                    // another property does not count. Both names must match exactly.
                    if (unit && !m_units.contains(*unit))
                        throw Error(QStringLiteral("calculator %1 (%2), %3 %4, unit: the unit %5 "
                                                   "of %6 is not in \"properties\"")
                                        .arg(i + 1)
                                        .arg(quoted(c.title), QLatin1String(kind))
                                        .arg(k + 1)
                                        .arg(quoted(unit->second), quoted(unit->first)));
                }
            };
            check(c.inputs, "input");
            check(c.outputs, "output");
        }
    }

    // Names that come back many times (groups, properties, units) are held
    // once.
    QString intern(const QString &s)
    {
        // QString shares its data between copies, so returning the stored one lets the fresh
        // duplicate be freed.
        if (const auto it = m_interned.constFind(s); it != m_interned.constEnd())
            return *it;
        m_interned.insert(s);
        return s;
    }

    JsonReader m_json;
    FileData m_data;
    QSet<QString> m_propertyNames;
    // The same units as in m_data.properties, kept in a form that can be looked up quickly. The
    // two have to change together, as they do in readSection and readProperty.
    QSet<std::pair<QString, QString>> m_units; // property, unit
    QSet<QString> m_interned;
};

} // namespace

FileData readFile(QByteArrayView bytes)
{
    // The reader only views the bytes, but every text in the result is a copy, so the bytes may go
    // once this returns.
    return FileReader(bytes).read();
}

namespace {

// ---------------------------------------------------------------------------
// Import
//
// Every name the import compares is looked up in memory: the groups and
// properties are read once, the titles of a group and the units of a
// property when first needed, and each row written is added. So an import
// costs one query per row it writes, whatever the database or the file
// holds.

// A calculator title as the clash rule compares it: blanks around it and
// letter case aside.
QString titleKey(const QString &title)
{
    // " Ohm's Law " and "OHM'S LAW" get the same key. The key serves for comparing only; the title
    // is stored as it is written.
    return TrimBlanks(title).toCaseFolded();
}

// Imports one calculator per call and notes the outcome in m_result. A clash does not stop it, so
// that a single run reports all of them. Rows may therefore be written in a run that is going to
// fail, which is why it has to work inside a transaction that the caller can roll back.
class Importer {
public:
    Importer(Connection &connection, const FileData &file, ImportOptions options,
             ImportResult &result)
        : m_connection(connection), m_options(options), m_result(result)
    {
        for (const FileProperty &p : file.properties) {
            // These are pointers into the file's data, which has to stay in place and unchanged as
            // long as this object is used.
            m_fileProperties.insert(p.name, &p);
            for (const FileUnit &u : p.units)
                m_fileFactors.insert({p.name, u.name}, u.factor);
        }
        readNames(Sql::kAllGroups, G::GID, G::Name, m_groupIds);
        readNames(Sql::kAllProperties, P::PropID, P::Name, m_propertyIds);
    }

    void importCalculator(const FileCalculator &c)
    {
        // This comes before anything is created, so a skipped calculator leaves no new group,
        // property or unit behind. A group the database lacks can have no clash. The titles
        // include those added earlier in this run, so a title repeated in the file is skipped too.
        if (m_options.skipExisting) {
            const auto gid = m_groupIds.constFind(c.group);
            if (gid != m_groupIds.constEnd() && titles(*gid).contains(titleKey(c.title))) {
                m_result.skipped.append(QStringLiteral("calculator %1: the group %2 has a "
                                                       "calculator of that title")
                                            .arg(quoted(c.title), quoted(c.group)));
                return;
            }
        }
        CalculatorRow row;
        row.gid = groupId(c.group);
        row.title = c.title;
        row.comments = c.description;
        row.df = c.hidden ? kHidden : kShown;
        bool clash = false;
        auto units = [&](const QList<FileIo> &ios, QList<CalculatorRow::Io> &into) {
            for (const FileIo &io : ios) {
                // Starts out as the id for no unit. It becomes empty only when unitId reports a
                // clash.
                std::optional<QString> uid = kNoUnit;
                if (io.unit)
                    uid = unitId(io.unit->first, io.unit->second);
                // A clash is remembered and the loop goes on, so that clashes of the other units
                // are found as well. The empty entry this puts into the list does no harm, because
                // the row is then not stored.
                clash = clash || !uid;
                // Every entry ends with a comma, the last one too, as unitListEntries expects:
                // inputs with units 5 and 6 and an output with 7 give "5,6,7,".
                row.unitIdList += uid.value_or(QString()) + u',';
                into.append({io.label, io.symbol, io.formula});
            }
        };
        // Inputs must go before outputs, because both calls append to the same list and export
        // finds the units by that order.
        units(c.inputs, row.inputs);
        units(c.outputs, row.outputs);

        // Fetched after groupId, which may add to m_titles and so make an older reference invalid.
        // Nothing below adds another group.
        QSet<QString> &taken = titles(row.gid);
        if (taken.contains(titleKey(c.title))) {
            if (!m_options.rename) {
                m_result.clashes.append(QStringLiteral("calculator %1: the group %2 has a "
                                                       "calculator of that title")
                                            .arg(quoted(c.title), quoted(c.group)));
                return;
            }
            // The counter belongs to the group and the title key, so titles that differ only in
            // case or outer blanks share one series of numbers.
            row.title = freeName(c.title, m_nextTitleNumber[{row.gid, titleKey(c.title)}],
                                 [&](const QString &t) { return taken.contains(titleKey(t)); });
            m_result.renamed.append(QStringLiteral("calculator %1 of the group %2 as %3")
                                        .arg(quoted(c.title), quoted(c.group), quoted(row.title)));
        }
        // Tested only after the title, so that a calculator with both a unit clash and a title
        // clash has both reported.
        if (clash)
            return;
        QVariantList values = row.columns();
        // The id is not known yet; the insert below supplies it and returns it.
        values.removeAt(M::ID);
        row.id = QString::number(m_ids.insert(m_connection, QStringLiteral("tbMain"), M::ID, values,
                                              IdKind::Calculator));
        // Makes a later calculator of this title in the same file meet the same rule as one
        // already in the database.
        taken.insert(titleKey(row.title));
        m_result.calculators.append({row.id, row.title});
    }

private:
    // The id of every row of `sql` by its name in `nameColumn`, exactly as
    // written; the first row of a name wins.
    void readNames(const char *sql, int idColumn, int nameColumn, QHash<QString, QString> &into)
    {
        Recordset rs;
        for (openRows(rs, m_connection, sql); !rs.eof(); rs.moveNext()) {
            const QString name = rs.value(nameColumn).toString();
            if (!into.contains(name))
                into.insert(name, rs.value(idColumn).toString());
        }
    }

    // The titles of the group `gid`, as titleKey gives them.
    QSet<QString> &titles(const QString &gid)
    {
        if (const auto it = m_titles.find(gid); it != m_titles.end())
            return *it;
        // Creates the entry at once, so a group without calculators is also remembered and not
        // queried again.
        QSet<QString> &set = m_titles[gid];
        Recordset rs;
        for (openRows(rs, m_connection, kCalculatorsOfGroup, {gid}); !rs.eof(); rs.moveNext())
            set.insert(titleKey(rs.value(M::Title).toString()));
        return set;
    }

    QString groupId(const QString &name)
    {
        if (const auto it = m_groupIds.constFind(name); it != m_groupIds.constEnd())
            return *it;
        const QString gid = QString::number(
            m_ids.insert(m_connection, QStringLiteral("tbGroup"), G::GID,
                         {name, QStringLiteral("000000000000"), QStringLiteral("UDGCODEIST"),
                          QStringLiteral("10"), kShown},
                         IdKind::Item));
        ++m_result.newGroups;
        m_groupIds.insert(name, gid);
        // A group just made has no calculators, so an empty set is entered and titles() needs no
        // query for it.
        m_titles.insert(gid, {});
        return gid;
    }

    struct KnownUnit {
        QString uid;
        double factor = 0;
    };

    // The units of one unit list by name, blanks around it left out; the
    // first of a name wins.
    struct UnitList {
        QHash<QString, KnownUnit> byName;
        QHash<QString, int> nextNumber; // the next "(N)" to try, by name
    };

    UnitList &unitList(const QString &owner)
    {
        if (const auto it = m_unitListsByOwner.find(owner); it != m_unitListsByOwner.end())
            return *it;
        UnitList &list = m_unitListsByOwner[owner];
        Recordset rs;
        for (openRows(rs, m_connection, Sql::kUnitsOfProperty, {owner}); !rs.eof(); rs.moveNext()) {
            // Blanks are trimmed here and in each lookup of byName. The two must agree, or a
            // stored unit would be missed and made a second time.
            const QString name = TrimBlanks(rs.value(U::Name).toString());
            if (!list.byName.contains(name))
                list.byName.insert(
                    name, KnownUnit{rs.value(U::UID).toString(), rs.value(U::Factor).toDouble()});
        }
        return list;
    }

    // The id of the property whose unit list the file's property `name`
    // stands for; a property the database lacks is made with the file's units.
    QString unitListOf(const QString &name)
    {
        // Remembers the result by the property's name, so a property is looked up or created once
        // per import.
        if (const auto it = m_unitLists.constFind(name); it != m_unitLists.constEnd())
            return *it;
        QString owner;
        if (const auto it = m_propertyIds.constFind(name); it != m_propertyIds.constEnd()) {
            // The units of an existing property are looked for, and added, under the id this
            // gives, which need not be the property's own.
            owner = unitListOwner(*it);
        } else {
            owner = QString::number(m_ids.insert(m_connection, QStringLiteral("tbProperty"),
                                                 P::PropID, {name, kShown}, IdKind::Item));
            // The property is written a second time through this statement, with the id just
            // assigned, so both rows carry the same one.
            insertRow(Sql::kInsertUserProperty, {owner, name, kShown});
            ++m_result.newProperties;
            m_propertyIds.insert(name, owner);
            // Has to come before the units are inserted: insertUnit asks for this list, and with
            // an entry in place it is not read from the database.
            m_unitListsByOwner.insert(owner, {});
            // All units the file lists for the property are made, not only those a calculator
            // uses, so that the new property comes with its base unit.
            if (const FileProperty *p = m_fileProperties.value(name))
                for (const FileUnit &u : p->units)
                    m_unitIds.insert({name, u.name}, insertUnit(owner, u.name, u.factor));
        }
        m_unitLists.insert(name, owner);
        return owner;
    }

    // The id of the file's unit `unit` of `property` in the database; made
    // when missing. Nothing when a unit of that name has another factor
    // there and it is not to be renamed.
    std::optional<QString> unitId(const QString &property, const QString &unit)
    {
        const std::pair<QString, QString> key{property, unit};
        // The outer optional says whether this unit has been decided yet, the inner one what was
        // decided: an id, or nothing for a clash. An empty text in the cache stands for the clash.
        auto known = [this, &key]() -> std::optional<std::optional<QString>> {
            const auto it = m_unitIds.constFind(key);
            if (it == m_unitIds.constEnd())
                return std::nullopt;
            return it->isEmpty() ? std::optional<QString>() : std::optional<QString>(*it);
        };
        if (const auto cached = known())
            return *cached;
        const QString owner = unitListOf(property);
        if (const auto cached = known())
            return *cached; // made with its new property just now
        // readFile has made sure that each unit in use is listed, so the lookup finds the factor
        // and does not fall back to 0.
        const double factor = m_fileFactors.value(key);
        // The reference stays valid through insertUnit below: the owner has its entry by now, so
        // no new one is added to the hash.
        UnitList &list = unitList(owner);
        std::optional<QString> uid;
        if (const auto stored = list.byName.constFind(TrimBlanks(unit));
            stored != list.byName.constEnd()) {
            // A unit of the same name and the same factor is the same unit, and the stored one is
            // used. Its name may differ from the file's in outer blanks.
            if (sameFactor(stored->factor, factor)) {
                uid = stored->uid;
            } else if (!m_options.rename) {
                m_result.clashes.append(QStringLiteral("unit %1 of %2: its factor is %3 in the "
                                                       "database and %4 in the file")
                                            .arg(quoted(unit), quoted(property),
                                                 factorText(stored->factor), factorText(factor)));
            } else {
                // The file's unit keeps its own factor under a new name. Using the stored unit
                // would change what the calculator computes. After insertUnit the iterator may no
                // longer be used, as the insertion can rearrange the hash.
                const QString renamed =
                    freeName(unit, list.nextNumber[TrimBlanks(unit)],
                             [&](const QString &n) { return list.byName.contains(TrimBlanks(n)); });
                uid = insertUnit(owner, renamed, factor);
                m_result.renamed.append(
                    QStringLiteral("unit %1 of %2 (factor %3) as %4")
                        .arg(quoted(unit), quoted(property), factorText(factor), quoted(renamed)));
            }
        } else {
            uid = insertUnit(owner, unit, factor);
        }
        // A clash is reported once, however many calculators use the unit.
        m_unitIds.insert(key, uid.value_or(QString()));
        return uid;
    }

    QString insertUnit(const QString &owner, const QString &name, double factor)
    {
        QString uid = QString::number(m_ids.insert(m_connection, QStringLiteral("tbUnits"), U::UID,
                                                   {name, factor, owner, kShown}, IdKind::Item));
        // As with properties, a second row is written with the same id.
        insertRow(Sql::kInsertUserUnit, {uid, name, factor, owner, kShown});
        ++m_result.newUnits;
        UnitList &list = unitList(owner);
        // Later calculators find the new unit here without a query. An entry that already has the
        // name stays, so the first one keeps winning.
        if (!list.byName.contains(TrimBlanks(name)))
            list.byName.insert(TrimBlanks(name), KnownUnit{uid, factor});
        return uid;
    }

    // "name (N)" with the first N free from `next` up (2 at first); `next`
    // is kept for the next copy of the same name, as names are only ever
    // added, so each number is tried once.
    static QString freeName(const QString &name, int &next,
                            const std::function<bool(const QString &)> &taken)
    {
        // A counter fresh from the hash is 0, so the search begins at 2. If "Area" and "Area (2)"
        // are taken the result is "Area (3)" and the counter moves to 4, where the next copy of
        // that name begins.
        for (int n = std::max(next, 2);; ++n) {
            QString candidate = QStringLiteral("%1 (%2)").arg(TrimBlanks(name)).arg(n);
            if (!taken(candidate)) {
                next = n + 1;
                return candidate;
            }
        }
    }

    void insertRow(const char *sql, const QVariantList &values)
    {
        // The key is the address of the text, not its characters, so a statement is found again
        // only when the same constant is passed.
        auto it = m_statements.find(sql);
        if (it == m_statements.end()) {
            it = m_statements.emplace(sql, QSqlQuery(m_connection.database())).first;
            it->second.prepare(QString::fromLatin1(sql));
        }
        QSqlQuery &q = it->second;
        // Positions count from 0, and a reused statement still holds the values of the last row.
        // Callers therefore have to pass one value for each marker.
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        // The exception leaves importCalculators before it reaches the commit, so a failed row
        // ends the import instead of being counted as a clash.
        if (!q.exec())
            throw EngineError::toDbError(q.lastError(), m_connection.databasePath(),
                                         DbErr::WriteFailed,
                                         QStringLiteral("The row could not be stored: %1")
                                             .arg(q.lastError().databaseText()));
    }

    Connection &m_connection;
    ImportOptions m_options;
    ImportResult &m_result;
    IdSequence m_ids;
    QHash<QString, const FileProperty *> m_fileProperties;     // by name
    QHash<std::pair<QString, QString>, double> m_fileFactors;  // by property and unit
    QHash<QString, QString> m_groupIds;                        // by exact name
    QHash<QString, QString> m_propertyIds;                     // by exact name
    QHash<QString, QSet<QString>> m_titles;                    // by GID
    QHash<std::pair<QString, QString>, int> m_nextTitleNumber; // by GID and title key
    QHash<QString, QString> m_unitLists;                       // by property name
    QHash<QString, UnitList> m_unitListsByOwner;               // by PropID
    QHash<std::pair<QString, QString>, QString> m_unitIds; // by property and unit; empty: a clash
    std::map<const char *, QSqlQuery> m_statements; // prepared once, by their text
};

} // namespace

QJsonObject exportCalculators(Connection &connection, const QStringList &ids)
{
    // Shared by all calculators of the call, so that a unit used by several is read and listed
    // once.
    Exporter exporter(connection);
    QJsonArray calculators;
    // An empty list of ids means the whole table. Otherwise the second loop exports the ids in the
    // order given, and an id given twice appears twice.
    if (ids.isEmpty()) {
        Recordset rs;
        for (openRows(rs, connection, Sql::kAllCalculators); !rs.eof(); rs.moveNext())
            calculators.append(exporter.calculator(rs));
    }
    for (const QString &id : ids) {
        Recordset rs;
        // An unknown id ends the export with an error. Nothing has been handed to the caller by
        // then, so no partial result can be taken for a complete one.
        if (openRows(rs, connection, Sql::kCalculatorById, {id}).eof())
            throw Error(QStringLiteral("no calculator has the id '%1'").arg(id));
        calculators.append(exporter.calculator(rs));
    }
    return QJsonObject{{"format", QLatin1String(kFormatName)},
                       {"version", kFormatVersion},
                       {"calculators", calculators},
                       {"properties", exporter.properties()}};
}

ImportResult importCalculators(Connection &connection, const FileData &file, ImportOptions options)
{
    // Comes first, so that a database that may not be written is refused before a transaction is
    // opened or a name is read.
    connection.requireWritable();
    ImportResult result;
    Transaction t(connection);
    Importer importer(connection, file, options, result);
    for (const FileCalculator &c : file.calculators)
        importer.importCalculator(c);
    // Looked at only after the last calculator, so that the caller gets the full list of clashes.
    if (!result.clashes.isEmpty()) {
        t.rollback();
        // Nothing of the run is left in the database, so the stored calculators and the counts are
        // emptied as well. The clashes and the notes on skipped and renamed items stay for the
        // report.
        result.calculators.clear();
        result.newGroups = result.newProperties = result.newUnits = 0;
        return result;
    }
    t.commit();
    // Set after the commit has returned, so a commit that throws cannot be reported as done.
    result.committed = true;
    return result;
}

} // namespace Exchange
