#include "core/exchange.h"

#include "core/calculation.h"
#include "core/jsonstream.h"
#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/idallocator.h"
#include "data/schema.h"
#include "eval/numberformat.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

namespace Exchange {

namespace {

const QString kShown = QString::fromLatin1(Schema::kShownFlag);
const QString kHidden = QString::fromLatin1(Schema::kHiddenFlag);
const QString kNoUnit = QString::number(Schema::kNoUnitId);

QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

QString factorText(double factor)
{
    return QString::number(factor, 'g', 15);
}

// The factors of one unit in two databases: the same unless they differ
// beyond what writing them as decimal text can do.
bool sameFactor(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool usableFactor(double factor)
{
    return std::isfinite(factor) && factor > 0;
}

// ---------------------------------------------------------------------------
// Export

class Exporter {
public:
    explicit Exporter(const Catalog &catalog) : m_catalog(catalog) {}

    // Checks `row` for everything its entry in the file needs, and learns
    // its group, units and their properties: the first reading of an
    // export, which finds every fault before a byte is written.
    void check(const StoredCalculator &row) { (void)entry(row, false); }

    QJsonObject calculator(const StoredCalculator &row) { return *entry(row, true); }

    // Each property a calculator checked so far uses, with its units.
    void forEachProperty(const std::function<void(const QJsonObject &)> &use) const
    {
        for (const QString &name : m_propertyOrder) {
            QJsonArray units;
            for (const auto &[unit, factor] : m_units.value(name))
                units.append(QJsonObject{{"name", unit}, {"factor", factor}});
            use(QJsonObject{{"name", name}, {"units", units}});
        }
    }

private:
    std::optional<QJsonObject> entry(const StoredCalculator &row, bool build)
    {
        const QString who = QStringLiteral("calculator %1 (%2)").arg(row.id, quoted(row.title));
        const std::optional<int> noIn = countFrom(row.noIn);
        const std::optional<int> noOut = countFrom(row.noOut);
        if (!noIn || *noIn < 1 || !noOut || *noOut < 1)
            throw Error(QStringLiteral("%1: its numbers of inputs and outputs (\"%2\", \"%3\") "
                                       "are not valid")
                            .arg(who, row.noIn, row.noOut));
        const QStringList entries = UnitIdList::parse(row.unitIdList);
        if (entries.size() < *noIn + *noOut)
            throw Error(QStringLiteral("%1: its unit list has %2 entries for %3 inputs and "
                                       "outputs")
                            .arg(who)
                            .arg(entries.size())
                            .arg(*noIn + *noOut));

        auto io = [&](const QString &kind, int k, const QString &label, const QString &symbol,
                      const QString &unitId) {
            if (TrimBlanks(label).isEmpty())
                throw Error(QStringLiteral("%1: %2 %3 has no label").arg(who, kind).arg(k + 1));
            const QJsonValue unit = unitRef(unitId, who);
            return build ? QJsonObject{{"label", label}, {"symbol", symbol}, {"unit", unit}}
                         : QJsonObject();
        };
        QJsonArray inputs;
        for (int k = 0; k < *noIn; ++k)
            inputs.append(
                io(QStringLiteral("input"), k, row.inLabels[k], row.inSymbols[k], entries.at(k)));
        QJsonArray outputs;
        for (int k = 0; k < *noOut; ++k) {
            QJsonObject o = io(QStringLiteral("output"), k, row.outLabels[k], row.outSymbols[k],
                               entries.at(*noIn + k));
            o.insert(QStringLiteral("formula"), row.formulas[k]);
            outputs.append(o);
        }
        const QString group = groupName(row.gid, who);
        if (!build)
            return std::nullopt;
        return QJsonObject{{"title", row.title},         {"group", group},
                           {"hidden", row.df != kShown}, {"description", row.comments},
                           {"inputs", inputs},           {"outputs", outputs}};
    }

    QString groupName(const QString &gid, const QString &who)
    {
        if (const auto it = m_groups.constFind(gid); it != m_groups.constEnd())
            return *it;
        const std::optional<StoredGroup> group = m_catalog.group(gid);
        if (!group)
            throw Error(
                QStringLiteral("%1: its group id %2 is not in the groups table").arg(who, gid));
        if (TrimBlanks(group->name).isEmpty())
            throw Error(QStringLiteral("%1: its group %2 has no name").arg(who, gid));
        m_groups.insert(gid, group->name);
        return group->name;
    }

    // A unit as the file names it: its property's name and its own.
    QJsonValue unitRef(const QString &uid, const QString &who)
    {
        if (uid == kNoUnit)
            return QJsonValue::Null;
        if (const auto it = m_unitRefs.constFind(uid); it != m_unitRefs.constEnd())
            return *it;
        const std::optional<StoredUnit> unit = m_catalog.unit(uid);
        if (!unit)
            throw Error(
                QStringLiteral("%1: its unit id %2 is not in the units table").arg(who, uid));
        // A factor that is not a number reads as 0, which is not usable either.
        if (!usableFactor(unit->factor))
            throw Error(QStringLiteral("%1: its unit %2 has no usable factor")
                            .arg(who, quoted(unit->name)));
        const QString property = propertyName(unit->propertyId, who);
        addUnit(property, unit->name, unit->factor, who);
        QJsonObject ref{{"property", property}, {"name", unit->name}};
        m_unitRefs.insert(uid, ref);
        return ref;
    }

    QString propertyName(const QString &propId, const QString &who)
    {
        if (const auto it = m_propertyNames.constFind(propId); it != m_propertyNames.constEnd())
            return *it;
        const std::optional<StoredProperty> property = m_catalog.property(propId);
        if (!property)
            throw Error(QStringLiteral("%1: its unit's property id %2 is not in the properties "
                                       "table")
                            .arg(who, propId));
        const QString &name = property->name;
        if (TrimBlanks(name).isEmpty())
            throw Error(QStringLiteral("%1: its unit's property %2 has no name").arg(who, propId));
        m_propertyNames.insert(propId, name);
        // The property's base unit goes along, so that a database without
        // the property gets it whole: the factors are relative to it.
        for (const StoredUnit &u : m_catalog.unitsOfProperty(propId)) {
            if (u.factor == 1.0) {
                addUnit(name, u.name, 1.0, who);
                break;
            }
        }
        return name;
    }

    void addUnit(const QString &property, const QString &name, double factor, const QString &who)
    {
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
            return;
        }
        units.append({name, factor});
    }

    const Catalog &m_catalog;
    QHash<QString, QString> m_groups;        // by GID
    QHash<QString, QString> m_propertyNames; // by PropID
    QHash<QString, QJsonObject> m_unitRefs;  // by UID
    QStringList m_propertyOrder;
    QHash<QString, QList<std::pair<QString, double>>> m_units; // by property name
};

// ---------------------------------------------------------------------------
// Reading a file
//
// The file is read as a stream, never as a whole tree: only the members the
// format knows are looked at, anything else is read past, and lists beyond
// their largest size are only counted. A first reading checks the file and
// keeps only its properties; the import reads the calculators again, one at
// a time, so what is held beside the file's bytes stays small whatever the
// file holds.

// A JSON value where the format wants a plain one; of a list or an object
// only its kind is kept.
struct Scalar {
    enum Kind { Missing, Null, Bool, Number, String, List, Object } kind = Missing;
    QString text;
    double number = 0;
    bool flag = false;
};

bool is(QByteArrayView key, const char *name)
{
    const auto size = static_cast<qsizetype>(std::strlen(name));
    return key.size() == size && std::memcmp(key.data(), name, static_cast<size_t>(size)) == 0;
}

// What a reader has read past, handed on in pieces of kDropPiece bytes or
// more: the pages of a mapped file can then be let go behind it.
using DropBehind = std::function<void(QByteArrayView)>;
constexpr qsizetype kDropPiece = qsizetype(16) * 1024 * 1024;

class JsonReader {
public:
    explicit JsonReader(QByteArrayView bytes, qsizetype from = 0, DropBehind drop = {})
        : m_begin(bytes.data()), m_p(bytes.data() + from), m_end(bytes.data() + bytes.size()),
          m_drop(std::move(drop)), m_kept(m_p)
    {
    }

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

    [[nodiscard]] qsizetype offset() const { return m_p - m_begin; }

    void finish()
    {
        if (peek() != '\0' || m_p < m_end)
            fail("text after the end of the data");
    }

    // Reads an object, handing each member's name (UTF-8) to `member`,
    // which reads the member's value.
    template <typename F> void object(F &&member)
    {
        enter('{');
        if (peek() == '}') {
            leave();
            return;
        }
        for (;;) {
            if (peek() != '"')
                fail("a member name expected");
            // A name with escapes is decoded into a copy of its own: the
            // member's value may hold further names.
            m_key.clear();
            QByteArrayView key = scanString(&m_key);
            const QByteArray held = key.data() ? QByteArray() : m_key;
            if (peek() != ':')
                fail("\":\" expected");
            ++m_p;
            member(key.data() ? key : QByteArrayView(held));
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
        Scalar s;
        switch (peek()) {
        case '{':
            skip();
            s.kind = Scalar::Object;
            break;
        case '[':
            skip();
            s.kind = Scalar::List;
            break;
        case '"':
            s.kind = Scalar::String;
            s.text = string();
            break;
        case 't':
        case 'f':
        case 'n': {
            const Literal l = literal();
            s.kind = l == Literal::Null ? Scalar::Null : Scalar::Bool;
            s.flag = l == Literal::True;
            break;
        }
        default:
            s.kind = Scalar::Number;
            s.number = number();
        }
        return s;
    }

    // Reads past any value, keeping nothing.
    void skip()
    {
        switch (peek()) {
        case '{':
            object([this](QByteArrayView) { skip(); });
            break;
        case '[':
            list([this](qsizetype) { skip(); });
            break;
        case '"':
            (void)scanString(nullptr);
            break;
        case 't':
        case 'f':
        case 'n':
            (void)literal();
            break;
        default:
            (void)number();
        }
    }

    QString string()
    {
        m_buffer.clear();
        const QByteArrayView plain = scanString(&m_buffer);
        const QByteArrayView utf8 = plain.data() ? plain : QByteArrayView(m_buffer);
        return m_ascii ? QString::fromLatin1(utf8) : QString::fromUtf8(utf8);
    }

private:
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
        if (m_drop && m_p - m_kept >= kDropPiece) {
            m_drop(QByteArrayView(m_kept, m_p));
            m_kept = m_p;
        }
    }

    enum class Literal { True, False, Null };

    Literal literal()
    {
        for (const auto &[word, kind] :
             {std::pair{"true", Literal::True}, std::pair{"false", Literal::False},
              std::pair{"null", Literal::Null}}) {
            const auto size = static_cast<qsizetype>(std::strlen(word));
            if (m_end - m_p >= size && std::memcmp(m_p, word, static_cast<size_t>(size)) == 0) {
                m_p += size;
                return kind;
            }
        }
        fail("a value expected");
    }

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
        if (ec == std::errc::result_out_of_range)
            fail("a number out of range");
        if (ec != std::errc() || end != m_p)
            fail("a number expected");
        return value;
    }

    static void appendUtf8(QByteArray &to, char32_t c)
    {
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
        if (m_end - m_p < 4)
            fail("four hex digits expected after \"\\u\"");
        char32_t c = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const char h = *m_p;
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

    // The length of the UTF-8 sequence at `p` (a byte of 0x80 or more), or
    // 0 when it is not one: too short, overlong, a surrogate, beyond U+10FFFF.
    static qsizetype utf8Length(const char *p, const char *end)
    {
        const auto b = [&](qsizetype i) { return static_cast<unsigned char>(p[i]); };
        const auto cont = [&](qsizetype i) { return p + i < end && (b(i) & 0xC0) == 0x80; };
        const unsigned char lead = b(0);
        if (lead >= 0xC2 && lead <= 0xDF)
            return cont(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            if (!cont(1) || !cont(2) || (lead == 0xE0 && b(1) < 0xA0) ||
                (lead == 0xED && b(1) >= 0xA0))
                return 0;
            return 3;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3) || (lead == 0xF0 && b(1) < 0x90) ||
                (lead == 0xF4 && b(1) >= 0x90))
                return 0;
            return 4;
        }
        return 0;
    }

    // Reads a text. Without escapes it is the view returned, straight from
    // the file; with escapes it is decoded into `into` (when given) and the
    // view returned is null. m_ascii says whether it is ASCII only.
    QByteArrayView scanString(QByteArray *into)
    {
        ++m_p; // the opening quote, already seen
        m_ascii = true;
        const char *start = m_p;
        bool escaped = false;
        for (;;) {
            const char *run = m_p;
            while (m_p < m_end && *m_p != '"' && *m_p != '\\') {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c < 0x20)
                    fail("a control character in a text");
                if (c < 0x80) {
                    ++m_p;
                    continue;
                }
                const qsizetype n = utf8Length(m_p, m_end);
                if (n == 0)
                    fail("a text that is not UTF-8");
                m_ascii = false;
                m_p += n;
            }
            if (escaped && into)
                into->append(run, m_p - run);
            if (m_p >= m_end)
                fail("a text without its closing quote");
            if (*m_p == '"') {
                ++m_p;
                break;
            }
            if (!escaped && into)
                into->append(start, m_p - start);
            escaped = true;
            if (++m_p >= m_end)
                fail("a text without its closing quote");
            const char e = *m_p++;
            char32_t c = 0;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                c = static_cast<char32_t>(e);
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'u':
                c = hex4();
                if (c >= 0xDC00 && c <= 0xDFFF)
                    fail("a lone surrogate in a \"\\u\" escape");
                if (c >= 0xD800 && c <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        fail("a lone surrogate in a \"\\u\" escape");
                    m_p += 2;
                    const char32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a lone surrogate in a \"\\u\" escape");
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
                break;
            default:
                --m_p;
                fail("an unknown escape in a text");
            }
            m_ascii = m_ascii && c < 0x80;
            if (into)
                appendUtf8(*into, c);
        }
        if (escaped)
            return {};
        return QByteArrayView(start, m_p - 1 - start);
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    DropBehind m_drop;
    const char *m_kept; // where what has not been dropped begins
    int m_depth = 0;
    bool m_ascii = true;
    QByteArray m_buffer;
    QByteArray m_key;
};

// The place of a fault in the file, made only when there is a fault.
using Where = std::function<QString()>;

QString text(const Scalar &v, const char *key, const Where &where, bool required)
{
    if (v.kind == Scalar::Missing && !required)
        return {};
    if (v.kind != Scalar::String)
        throw Error(QStringLiteral("%1: \"%2\" must be text").arg(where(), QLatin1String(key)));
    return v.text;
}

QString name(const Scalar &v, const char *key, const Where &where)
{
    QString n = text(v, key, where, true);
    if (TrimBlanks(n).isEmpty())
        throw Error(QStringLiteral("%1: \"%2\" is empty").arg(where(), QLatin1String(key)));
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

// The first fault found inside an object whose name comes later in the
// file: the object's own checks go first, in a fixed order, whatever order
// its members come in, and the object's place goes in front of the rest.
struct FirstError {
    std::optional<QString> message;
    void keep(const QString &m)
    {
        if (!message)
            message = m;
    }
    void raise(const QString &placeInFront) const
    {
        if (message)
            throw Error(placeInFront + *message);
    }
};

class FileReader {
public:
    explicit FileReader(QByteArrayView bytes, DropBehind drop = {})
        : m_bytes(bytes), m_drop(std::move(drop))
    {
    }

    // Checks the whole file; keeps its properties and where its calculators
    // are.
    void check()
    {
        JsonReader json(m_bytes, 0, m_drop);
        if (json.peek() != '{') {
            json.skip();
            json.finish();
            throw Error(QStringLiteral("not a file of Reckora calculators"));
        }
        Scalar format;
        Scalar version;
        std::optional<qsizetype> propertiesAt;
        std::optional<qsizetype> calculatorsAt;
        // A member given twice counts as it is given last.
        json.object([&](QByteArrayView key) {
            if (is(key, "format")) {
                format = json.value();
                return;
            }
            if (is(key, "version")) {
                version = json.value();
                return;
            }
            json.peek();
            if (is(key, "properties"))
                propertiesAt = json.offset();
            else if (is(key, "calculators"))
                calculatorsAt = json.offset();
            json.skip();
        });
        json.finish();

        if (format.kind != Scalar::String || format.text != QLatin1String(kFormatName))
            throw Error(
                QStringLiteral("not a file of Reckora calculators (\"format\" is not \"%1\")")
                    .arg(QLatin1String(kFormatName)));
        if (version.kind != Scalar::Number || version.number != std::floor(version.number) ||
            version.number < 1)
            throw Error(QStringLiteral("\"version\" must be a whole number from 1"));
        if (version.number > kFormatVersion)
            throw Error(QStringLiteral("the file has format version %1; this reckora-cli reads "
                                       "version %2 and older")
                            .arg(version.number)
                            .arg(kFormatVersion));
        readProperties(propertiesAt);
        if (!calculatorsAt || m_bytes.at(*calculatorsAt) != '[')
            throw Error(listMustBe("calculators", QStringLiteral("the file")));
        m_calculators = *calculatorsAt;
        m_count = 0;
        m_checkUnits = true;
        forEachCalculator([this](FileCalculator &&) { ++m_count; });
        m_checkUnits = false;
    }

    [[nodiscard]] qsizetype calculatorsAt() const { return m_calculators; }
    void setCalculatorsAt(qsizetype at) { m_calculators = at; }

    template <typename F> void forEachCalculator(F &&use)
    {
        JsonReader json(m_bytes, m_calculators, m_drop);
        json.list([&](qsizetype i) { use(readCalculator(json, i)); });
    }

    QList<FileProperty> properties;
    [[nodiscard]] qsizetype count() const { return m_count; }

private:
    void readProperties(std::optional<qsizetype> at)
    {
        if (!at || m_bytes.at(*at) != '[')
            throw Error(listMustBe("properties", QStringLiteral("the file")));
        JsonReader json(m_bytes, *at);
        json.list([&](qsizetype i) { readProperty(json, i); });
    }

    void readProperty(JsonReader &json, qsizetype i)
    {
        const Where where = [i] { return QStringLiteral("property %1").arg(i + 1); };
        if (json.peek() != '{') {
            json.skip();
            throw Error(objectMustBe(where()));
        }
        Scalar nameValue;
        std::optional<qsizetype> unitsAt;
        json.object([&](QByteArrayView key) {
            if (is(key, "name")) {
                nameValue = json.value();
                return;
            }
            json.peek();
            if (is(key, "units"))
                unitsAt = json.offset();
            json.skip();
        });
        FileProperty p{name(nameValue, "name", where), {}};
        if (m_propertyNames.contains(p.name))
            throw Error(QStringLiteral("%1: %2 is listed twice").arg(where(), quoted(p.name)));
        const QString of = QStringLiteral("property %1").arg(quoted(p.name));
        if (!unitsAt || m_bytes.at(*unitsAt) != '[')
            throw Error(listMustBe("units", of));
        JsonReader units(m_bytes, *unitsAt);
        QSet<QString> unitNames;
        units.list([&](qsizetype j) {
            FileUnit u =
                readUnit(units, [&] { return QStringLiteral("%1, unit %2").arg(of).arg(j + 1); });
            if (unitNames.contains(u.name))
                throw Error(QStringLiteral("%1, unit %2: %3 is listed twice")
                                .arg(of)
                                .arg(j + 1)
                                .arg(quoted(u.name)));
            unitNames.insert(u.name);
            m_units.insert({p.name, u.name});
            p.units.append(std::move(u));
        });
        m_propertyNames.insert(p.name);
        properties.append(std::move(p));
    }

    static FileUnit readUnit(JsonReader &json, const Where &where)
    {
        if (json.peek() != '{') {
            json.skip();
            throw Error(objectMustBe(where()));
        }
        Scalar nameValue;
        Scalar factor;
        json.object([&](QByteArrayView key) {
            if (is(key, "name"))
                nameValue = json.value();
            else if (is(key, "factor"))
                factor = json.value();
            else
                json.skip();
        });
        FileUnit unit{name(nameValue, "name", where), 0};
        if (factor.kind != Scalar::Number || !usableFactor(factor.number))
            throw Error(
                QStringLiteral("%1: \"factor\" must be a number greater than 0").arg(where()));
        unit.factor = factor.number;
        return unit;
    }

    // The inputs or outputs of a calculator; past the most a calculator
    // has, items are only counted. Faults wait for the calculator's title.
    struct IoList {
        bool isList = false;
        qsizetype count = 0;
        QList<FileIo> items;
        FirstError error; // the rest of the place, after the calculator's
    };

    void readIoList(JsonReader &json, IoList &ios, const char *kind, bool isOutput)
    {
        ios = IoList{};
        if (json.peek() != '[') {
            json.skip();
            return;
        }
        ios.isList = true;
        json.list([&](qsizetype k) {
            ++ios.count;
            if (k >= kMaxInOut || ios.error.message) {
                json.skip();
                return;
            }
            try {
                ios.items.append(readIo(json, k, kind, isOutput));
            } catch (const Error &e) {
                ios.error.keep(e.message());
            }
        });
    }

    FileIo readIo(JsonReader &json, qsizetype k, const char *kind, bool isOutput)
    {
        const Where where = [k, kind] {
            return QStringLiteral(", %1 %2").arg(QLatin1String(kind)).arg(k + 1);
        };
        if (json.peek() != '{') {
            json.skip();
            throw Error(objectMustBe(where()));
        }
        Scalar label;
        Scalar symbol;
        Scalar formula;
        Scalar unitKind;
        Scalar property;
        Scalar unitName;
        json.object([&](QByteArrayView key) {
            if (is(key, "label")) {
                label = json.value();
            } else if (is(key, "symbol")) {
                symbol = json.value();
            } else if (is(key, "formula")) {
                formula = json.value();
            } else if (is(key, "unit")) {
                property = unitName = Scalar{};
                if (json.peek() != '{') {
                    unitKind = json.value();
                    return;
                }
                unitKind.kind = Scalar::Object;
                json.object([&](QByteArrayView unitKey) {
                    if (is(unitKey, "property"))
                        property = json.value();
                    else if (is(unitKey, "name"))
                        unitName = json.value();
                    else
                        json.skip();
                });
            } else {
                json.skip();
            }
        });
        FileIo f;
        f.label = name(label, "label", where);
        f.symbol = text(symbol, "symbol", where, false);
        if (isOutput)
            f.formula = text(formula, "formula", where, true);
        if (unitKind.kind != Scalar::Null && unitKind.kind != Scalar::Missing) {
            const Where unitWhere = [&] { return where() + QStringLiteral(", unit"); };
            if (unitKind.kind != Scalar::Object)
                throw Error(objectMustBe(unitWhere() + QStringLiteral(" (or null)")));
            f.unit = {name(property, "property", unitWhere), name(unitName, "name", unitWhere)};
            if (m_checkUnits && !m_units.contains(*f.unit))
                throw Error(QStringLiteral("%1: the unit %2 of %3 is not in \"properties\"")
                                .arg(unitWhere(), quoted(f.unit->second), quoted(f.unit->first)));
        }
        return f;
    }

    FileCalculator readCalculator(JsonReader &json, qsizetype i)
    {
        const Where where = [i] { return QStringLiteral("calculator %1").arg(i + 1); };
        if (json.peek() != '{') {
            json.skip();
            throw Error(objectMustBe(where()));
        }
        Scalar title;
        Scalar group;
        Scalar description;
        Scalar hidden;
        IoList inputs;
        IoList outputs;
        json.object([&](QByteArrayView key) {
            if (is(key, "title"))
                title = json.value();
            else if (is(key, "group"))
                group = json.value();
            else if (is(key, "description"))
                description = json.value();
            else if (is(key, "hidden"))
                hidden = json.value();
            else if (is(key, "inputs"))
                readIoList(json, inputs, "input", false);
            else if (is(key, "outputs"))
                readIoList(json, outputs, "output", true);
            else
                json.skip();
        });
        FileCalculator c;
        c.title = name(title, "title", where);
        const Where named = [&] { return where() + QStringLiteral(" (%1)").arg(quoted(c.title)); };
        c.group = name(group, "group", named);
        c.description = text(description, "description", named, false);
        if (hidden.kind != Scalar::Missing && hidden.kind != Scalar::Bool)
            throw Error(QStringLiteral("%1: \"hidden\" must be true or false").arg(named()));
        c.hidden = hidden.flag;
        auto take = [&](IoList &ios, const char *key, const char *kind) {
            if (!ios.isList)
                throw Error(listMustBe(key, named()));
            if (ios.count == 0 || ios.count > kMaxInOut)
                throw Error(QStringLiteral("%1: 1 to %2 %3s, not %4")
                                .arg(named())
                                .arg(kMaxInOut)
                                .arg(QLatin1String(kind))
                                .arg(ios.count));
            if (ios.error.message)
                ios.error.raise(named());
            return std::move(ios.items);
        };
        c.inputs = take(inputs, "inputs", "input");
        c.outputs = take(outputs, "outputs", "output");
        return c;
    }

    QByteArrayView m_bytes;
    DropBehind m_drop;
    qsizetype m_calculators = 0;
    qsizetype m_count = 0;
    bool m_checkUnits = false; // once checked, the file is only read again
    QSet<QString> m_propertyNames;
    QSet<std::pair<QString, QString>> m_units; // property, unit
};

} // namespace

struct File::Bytes {
    QByteArray held;
    std::unique_ptr<QFile> mapped; // open while its pages are mapped at `view`
    QByteArrayView view;

    // What a reading of a mapped file has read past: its pages are let go,
    // so that they do not stay with the program for the rest of the import
    // (the system reads them again should they be wanted). Nothing for bytes
    // held in memory.
    [[nodiscard]] DropBehind dropBehind() const
    {
        if (!mapped)
            return {};
        return [](QByteArrayView passed) {
            const auto page = quintptr(::getpagesize());
            const auto from = (quintptr(passed.data()) + page - 1) / page * page;
            const auto to = quintptr(passed.data() + passed.size()) / page * page;
            if (to > from)
                ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
        };
    }
};

namespace {

std::shared_ptr<const File::Bytes> held(QByteArray bytes)
{
    auto held = std::make_shared<File::Bytes>();
    held->held = std::move(bytes);
    held->view = held->held;
    return held;
}

} // namespace

File::File(QByteArray bytes) : File(held(std::move(bytes)))
{
}

File::File(std::shared_ptr<const Bytes> bytes) : m_held(std::move(bytes)), m_bytes(m_held->view)
{
    FileReader reader(m_bytes, m_held->dropBehind());
    reader.check();
    m_properties = std::move(reader.properties);
    m_calculatorsAt = reader.calculatorsAt();
    m_count = reader.count();
}

void File::forEachCalculator(const std::function<void(const FileCalculator &)> &use) const
{
    FileReader reader(m_bytes, m_held->dropBehind());
    reader.setCalculatorsAt(m_calculatorsAt);
    reader.forEachCalculator([&](FileCalculator &&c) { use(c); });
}

namespace {

qint64 &fileSizeLimit()
{
    static qint64 limit = kMaxFileSize;
    return limit;
}

Error tooLarge(const QString &name)
{
    return Error(QStringLiteral("%1: the file is larger than %2, the most import reads")
                     .arg(name, maxFileSizeText()));
}

Error cannotRead(const QString &name, const QString &why)
{
    return Error(QStringLiteral("cannot read %1: %2").arg(name, why));
}

// `file`, open for reading and no larger than the limit, mapped whole.
std::shared_ptr<const File::Bytes> mapped(std::unique_ptr<QFile> file, const QString &name)
{
    auto bytes = std::make_shared<File::Bytes>();
    // An empty file has no pages to map.
    if (const qint64 size = file->size(); size > 0) {
        const uchar *at = file->map(0, size);
        if (!at)
            throw cannotRead(name, file->errorString());
        bytes->view = QByteArrayView(reinterpret_cast<const char *>(at), size);
    }
    bytes->mapped = std::move(file);
    return bytes;
}

File parsed(std::shared_ptr<const File::Bytes> bytes, const QString &name)
{
    try {
        return File(std::move(bytes));
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: %2").arg(name, e.message()));
    }
}

} // namespace

qint64 maxFileSize()
{
    return fileSizeLimit();
}

QString maxFileSizeText()
{
    const qint64 limit = maxFileSize();
    for (const auto &[unit, name] :
         {std::pair{qint64(1) << 30, "GB"}, std::pair{qint64(1) << 20, "MB"},
          std::pair{qint64(1) << 10, "KB"}})
        if (limit % unit == 0)
            return QStringLiteral("%1 %2").arg(limit / unit).arg(QLatin1String(name));
    return QStringLiteral("%1 bytes").arg(limit);
}

FileSizeLimit::FileSizeLimit(qint64 bytes) : m_previous(fileSizeLimit())
{
    fileSizeLimit() = std::min(bytes, m_previous);
}

FileSizeLimit::~FileSizeLimit()
{
    fileSizeLimit() = m_previous;
}

File readFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw cannotRead(path, file->errorString());
    if (file->isSequential())
        return readFile(*file, path);
    if (file->size() > maxFileSize())
        throw tooLarge(path);
    return parsed(mapped(std::move(file), path), path);
}

std::unique_ptr<QFile> scratchFile()
{
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/reckora-import-XXXXXX"));
    if (file->open()) {
        // The name goes at once; the open file (and a mapping of it)
        // outlives it.
        QFile::remove(file->fileName());
        file->setAutoRemove(false);
    }
    return file;
}

File readFile(QIODevice &device, const QString &name)
{
    std::unique_ptr<QFile> copy = scratchFile();
    const auto copyFailed = [&] {
        return cannotRead(
            name, QStringLiteral("its copy in %1 cannot be written: %2")
                      .arg(QDir::toNativeSeparators(QDir::tempPath()), copy->errorString()));
    };
    if (!copy->isOpen())
        throw copyFailed();

    constexpr qint64 kPiece = 1 << 20;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (qint64 total = 0;;) {
        const qint64 got = device.read(piece.data(), kPiece);
        if (got < 0)
            throw cannotRead(name, device.errorString());
        if (got == 0)
            break;
        total += got;
        if (total > maxFileSize())
            throw tooLarge(name);
        if (copy->write(piece.constData(), got) != got)
            throw copyFailed();
    }
    if (!copy->flush())
        throw copyFailed();
    return parsed(mapped(std::move(copy), name), name);
}

namespace {

// ---------------------------------------------------------------------------
// Import
//
// Every name the import compares is looked up in memory: the groups and
// properties are read once, the titles of a group and the units of a
// property when first needed, and each row written is added. So an import
// costs one query per row it writes, whatever the database or the file
// holds. Names compare as everywhere else (Catalog::nameKey): blanks around
// them and letter case aside, so a file's group "pipes " is the group
// "Pipes" the database has.

// The lists of an import whose caller gave no sink, kept in its result.
class ResultLists : public ImportSink {
public:
    explicit ResultLists(ImportResult &result) : m_result(result) {}

    void imported(const QString &id, const QString &title) override
    {
        m_result.calculators.append({id, title});
    }
    void clash(const QString &what) override { m_result.clashes.append(what); }
    void renamed(const QString &what) override { m_result.renamed.append(what); }
    void skipped(const QString &what) override { m_result.skipped.append(what); }

private:
    ImportResult &m_result;
};

class Importer {
public:
    Importer(const Catalog &catalog, const File &file, ImportOptions options, ImportResult &result,
             ImportSink &sink)
        : m_catalog(catalog), m_options(options), m_result(result), m_sink(sink)
    {
        for (const FileProperty &p : file.properties()) {
            m_fileProperties.insert(p.name, &p);
            for (const FileUnit &u : p.units)
                m_fileFactors.insert({p.name, u.name}, u.factor);
        }
        // The first row of a name wins.
        for (const StoredGroup &g : m_catalog.allGroups())
            m_groupIds.insert(Catalog::nameKey(g.name), g.id);
        for (const StoredProperty &p : m_catalog.allProperties())
            m_propertyIds.insert(Catalog::nameKey(p.name), p.id);
    }

    void importCalculator(const FileCalculator &c)
    {
        const QString titleKey = Catalog::nameKey(c.title);
        if (m_options.skipExisting) {
            const auto gid = m_groupIds.constFind(Catalog::nameKey(c.group));
            if (gid != m_groupIds.constEnd() && titles(*gid).contains(titleKey)) {
                ++m_result.skippedCount;
                m_sink.skipped(QStringLiteral("calculator %1: the group %2 has a calculator of "
                                              "that title")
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
        QStringList unitIds;
        auto units = [&](const QList<FileIo> &ios, QList<CalculatorRow::Io> &into) {
            for (const FileIo &io : ios) {
                std::optional<QString> uid = kNoUnit;
                if (io.unit)
                    uid = unitId(io.unit->first, io.unit->second);
                clash = clash || !uid;
                unitIds.append(uid.value_or(QString()));
                into.append({io.label, io.symbol, io.formula});
            }
        };
        units(c.inputs, row.inputs);
        units(c.outputs, row.outputs);
        row.unitIdList = UnitIdList::write(unitIds);

        Titles &taken = titles(row.gid);
        if (taken.contains(titleKey)) {
            if (!m_options.rename) {
                ++m_result.clashCount;
                m_sink.clash(QStringLiteral("calculator %1: the group %2 has a calculator of "
                                            "that title")
                                 .arg(quoted(c.title), quoted(c.group)));
                return;
            }
            row.title =
                freeName(c.title, nextTitleNumber(row.gid, titleKey),
                         [&](const QString &t) { return taken.contains(Catalog::nameKey(t)); });
            ++m_result.renamedCount;
            m_sink.renamed(QStringLiteral("calculator %1 of the group %2 as %3")
                               .arg(quoted(c.title), quoted(c.group), quoted(row.title)));
        }
        if (clash)
            return;
        m_catalog.insertCalculator(row, m_ids);
        taken.insert(row.id, Catalog::nameKey(row.title));
        ++m_result.importedCount;
        m_sink.imported(row.id, row.title);
    }

private:
    // The titles of one group, by Catalog::nameKey, kept as a hash each
    // with the id of a row that has it: an import of a million calculators
    // would otherwise hold a million keys. A hash met again is settled
    // against that row's title, read from the database, which holds the
    // rows this import stored too. Only a row whose id is not a plain
    // number (the program makes none) keeps its key.
    class Titles {
    public:
        Titles(const Catalog &catalog, const QString &gid, bool read) : m_catalog(&catalog)
        {
            if (read)
                catalog.forEachTitleOfGroup(gid, [this](const QString &id, const QString &title) {
                    insert(id, Catalog::nameKey(title));
                });
        }

        [[nodiscard]] bool contains(const QString &key) const
        {
            if (!m_oddKeys.isEmpty() && m_oddKeys.contains(key))
                return true;
            const quint64 hash = hashOf(key);
            const auto first = m_rows.constFind(hash);
            if (first == m_rows.constEnd())
                return false;
            if (rowHas(*first, key))
                return true;
            for (auto it = m_moreRows.constFind(hash);
                 it != m_moreRows.constEnd() && it.key() == hash; ++it)
                if (rowHas(*it, key))
                    return true;
            return false;
        }

        // After the row `id` with the title is stored.
        void insert(const QString &id, const QString &key)
        {
            bool number = false;
            const qint32 n = id.toInt(&number);
            if (!number || QString::number(n) != id) {
                m_oddKeys.insert(key);
                return;
            }
            const quint64 hash = hashOf(key);
            // Two titles of one hash: the same title twice, or rarely two.
            if (m_rows.contains(hash))
                m_moreRows.insert(hash, n);
            else
                m_rows.insert(hash, n);
        }

    private:
        static quint64 hashOf(const QString &key) { return quint64(qHash(key)); }

        [[nodiscard]] bool rowHas(qint32 id, const QString &key) const
        {
            const std::optional<StoredCalculator> row = m_catalog->calculator(QString::number(id));
            return row && Catalog::nameKey(row->title) == key;
        }

        const Catalog *m_catalog;
        QHash<quint64, qint32> m_rows; // by the title's hash
        QMultiHash<quint64, qint32> m_moreRows;
        QSet<QString> m_oddKeys;
    };

    // The next "(N)" to try for a copy of the title `titleKey` in the group
    // `gid`. Only the titles met most lately are remembered, as a file can
    // hold millions; a title forgotten starts again from 2, which finds the
    // same number, since titles are only ever added: a number below the one
    // remembered was taken then and still is.
    int &nextTitleNumber(const QString &gid, const QString &titleKey)
    {
        const std::pair<QString, QString> key{gid, titleKey};
        if (int *next = m_nextTitleNumbers.object(key))
            return *next;
        auto *next = new int(2);
        m_nextTitleNumbers.insert(key, next);
        return *next;
    }

    Titles &titles(const QString &gid)
    {
        if (const auto it = m_titles.find(gid); it != m_titles.end())
            return *it;
        return *m_titles.emplace(gid, m_catalog, gid, true);
    }

    QString groupId(const QString &name)
    {
        const QString key = Catalog::nameKey(name);
        if (const auto it = m_groupIds.constFind(key); it != m_groupIds.constEnd())
            return *it;
        QString gid = QString::number(m_catalog.addGroup(name, m_ids));
        ++m_result.newGroups;
        m_groupIds.insert(key, gid);
        m_titles.emplace(gid, m_catalog, gid, false);
        return gid;
    }

    struct KnownUnit {
        QString uid;
        double factor = 0;
    };

    // The units of one unit list by Catalog::nameKey; the first of a name
    // wins.
    struct UnitList {
        QHash<QString, KnownUnit> byName;
        QHash<QString, int> nextNumber; // the next "(N)" to try, by name
    };

    UnitList &unitList(const QString &owner)
    {
        if (const auto it = m_unitListsByOwner.find(owner); it != m_unitListsByOwner.end())
            return *it;
        UnitList &list = m_unitListsByOwner[owner];
        for (const StoredUnit &u : m_catalog.unitsOfProperty(owner)) {
            const QString key = Catalog::nameKey(u.name);
            if (!list.byName.contains(key))
                list.byName.insert(key, KnownUnit{u.id, u.factor});
        }
        return list;
    }

    // The id of the property whose unit list the file's property `name`
    // stands for; a property the database lacks is made with the file's units.
    QString unitListOf(const QString &name)
    {
        if (const auto it = m_unitLists.constFind(name); it != m_unitLists.constEnd())
            return *it;
        const QString key = Catalog::nameKey(name);
        if (const auto it = m_propertyIds.constFind(key); it != m_propertyIds.constEnd()) {
            QString owner = unitListOwner(*it);
            m_unitLists.insert(name, owner);
            return owner;
        }
        QString owner = QString::number(m_catalog.addProperty(name, m_ids));
        ++m_result.newProperties;
        m_propertyIds.insert(key, owner);
        m_unitListsByOwner.insert(owner, {});
        m_unitLists.insert(name, owner);
        // Every unit of the file's property, also those no calculator uses:
        // the base unit among them, to which the factors are relative. Two
        // of one name by the name rule are one unit, or a clash.
        if (const FileProperty *p = m_fileProperties.value(name))
            for (const FileUnit &u : p->units)
                (void)unitId(name, u.name);
        return owner;
    }

    // The id of the file's unit `unit` of `property` in the database; made
    // when missing. Nothing when a unit of that name has another factor
    // there and it is not to be renamed.
    std::optional<QString> unitId(const QString &property, const QString &unit)
    {
        const std::pair<QString, QString> key{property, unit};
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
        const double factor = m_fileFactors.value(key);
        UnitList &list = unitList(owner);
        const QString nameKey = Catalog::nameKey(unit);
        std::optional<QString> uid;
        if (const auto stored = list.byName.constFind(nameKey); stored != list.byName.constEnd()) {
            if (sameFactor(stored->factor, factor)) {
                uid = stored->uid;
            } else if (!m_options.rename) {
                ++m_result.clashCount;
                m_sink.clash(QStringLiteral("unit %1 of %2: its factor is %3 in the database "
                                            "and %4 in the file")
                                 .arg(quoted(unit), quoted(property), factorText(stored->factor),
                                      factorText(factor)));
            } else {
                const QString renamed =
                    freeName(unit, list.nextNumber[nameKey], [&](const QString &n) {
                        return list.byName.contains(Catalog::nameKey(n));
                    });
                uid = insertUnit(owner, renamed, factor);
                ++m_result.renamedCount;
                m_sink.renamed(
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
        QString uid = QString::number(m_catalog.addUnit(name, owner, factor, m_ids));
        ++m_result.newUnits;
        UnitList &list = unitList(owner);
        const QString key = Catalog::nameKey(name);
        if (!list.byName.contains(key))
            list.byName.insert(key, KnownUnit{uid, factor});
        return uid;
    }

    // "name (N)" with the first N free from `next` up (2 at first); `next`
    // is kept for the next copy of the same name, as names are only ever
    // added, so each number is tried once.
    static QString freeName(const QString &name, int &next,
                            const std::function<bool(const QString &)> &taken)
    {
        for (int n = std::max(next, 2);; ++n) {
            QString candidate = QStringLiteral("%1 (%2)").arg(TrimBlanks(name)).arg(n);
            if (!taken(candidate)) {
                next = n + 1;
                return candidate;
            }
        }
    }

    static constexpr qsizetype kNextTitleNumbersKept = 4096;

    const Catalog &m_catalog;
    ImportOptions m_options;
    ImportResult &m_result;
    ImportSink &m_sink;
    IdSequence m_ids;
    QHash<QString, const FileProperty *> m_fileProperties;    // by name
    QHash<std::pair<QString, QString>, double> m_fileFactors; // by property and unit
    QHash<QString, QString> m_groupIds;                       // by name key
    QHash<QString, QString> m_propertyIds;                    // by name key
    QHash<QString, Titles> m_titles;                          // by GID
    // By GID and title key; see nextTitleNumber.
    QCache<std::pair<QString, QString>, int> m_nextTitleNumbers{kNextTitleNumbersKept};
    QHash<QString, QString> m_unitLists;                   // by the file's property name
    QHash<QString, UnitList> m_unitListsByOwner;           // by PropID
    QHash<std::pair<QString, QString>, QString> m_unitIds; // by property and unit; empty: a clash
};

} // namespace

qsizetype exportCalculators(Connection &connection, const QStringList &ids, const Sink &write)
{
    const Catalog catalog(connection);
    Exporter exporter(catalog);
    // Each calculator, in the order the file lists them.
    auto forEachRow = [&](const std::function<void(const StoredCalculator &)> &use) {
        if (ids.isEmpty())
            catalog.forEachCalculator(use);
        for (const QString &id : ids) {
            const std::optional<StoredCalculator> c = catalog.calculator(id);
            if (!c)
                throw Error(QStringLiteral("no calculator has the id '%1'").arg(id));
            use(*c);
        }
    };
    // Read twice, so that nothing is held but the units and groups: first
    // to check every calculator, so that a fault in the data leaves nothing
    // written, then to write each as it is read.
    forEachRow([&](const StoredCalculator &c) { exporter.check(c); });

    // The members in the order a QJsonObject keeps them, as the file was
    // always written.
    JsonObjectWriter file(write);
    qsizetype written = 0;
    file.beginList(QLatin1StringView("calculators"));
    forEachRow([&](const StoredCalculator &c) {
        file.item(exporter.calculator(c));
        ++written;
    });
    file.endList();
    file.member(QLatin1StringView("format"), QLatin1StringView(kFormatName));
    file.beginList(QLatin1StringView("properties"));
    exporter.forEachProperty([&](const QJsonObject &p) { file.item(p); });
    file.endList();
    file.member(QLatin1StringView("version"), kFormatVersion);
    file.finish();
    return written;
}

ImportResult importCalculators(Connection &connection, const File &file, ImportOptions options)
{
    connection.requireWritable();
    ImportResult result;
    ResultLists lists(result);
    ImportSink &sink = options.sink ? *options.sink : lists;
    const Catalog catalog(connection);
    Catalog::Batch batch(catalog);
    Importer importer(catalog, file, options, result, sink);
    file.forEachCalculator([&importer](const FileCalculator &c) { importer.importCalculator(c); });
    if (result.clashCount > 0) {
        batch.rollback();
        result.calculators.clear();
        result.importedCount = 0;
        result.newGroups = result.newProperties = result.newUnits = 0;
        return result;
    }
    sink.beforeCommit();
    batch.commit();
    result.committed = true;
    return result;
}

} // namespace Exchange
