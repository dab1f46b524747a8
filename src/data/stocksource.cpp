/*
 * Reads the text sources of the calculator library, checks them and writes them to a database.
 * load() has one Reader run over all the files, so that they add to the same Library, and then
 * makes the checks that need the whole, such as unique ids and unit references. The reader works
 * line by line, and its current property, group and calculator decide where a line belongs. Errors
 * travel as SourceError, and the first one ends the load. write() expects a library that has
 * passed load().
 */
#include "data/stocksource.h"

#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/schema.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <type_traits>

namespace Stock {

namespace {

// Recursive descent over a factor expression; ^ binds tightest and is right
// associative, as written in the sources.
class FactorParser {
public:
    explicit FactorParser(const QString &text) : m_text(text.toLatin1()) {}

    // Runs the grammar from its loosest level: sum() calls product(), that calls power(), then
    // unary() and number(), and a bracket leads back to sum(). Text left over is an error, so "2
    // 3" fails at column 3 and does not pass as 2.
    double parse()
    {
        const double v = sum();
        skip();
        if (m_pos != m_text.size())
            fail("unexpected text");
        return v;
    }

private:
    // The loop folds from the left: 10-4-3 is (10-4)-3 = 3. product() does the same, so 8/4/2 is
    // 1.
    double sum()
    {
        double v = product();
        for (;;) {
            skip();
            if (peek('+'))
                v += product();
            else if (peek('-'))
                v -= product();
            else
                return v;
        }
    }
    double product()
    {
        double v = power();
        for (;;) {
            skip();
            if (peek('*'))
                v *= power();
            else if (peek('/'))
                v /= power();
            else
                return v;
        }
    }
    // The exponent is read by power() itself, which groups from the right: 2^3^2 is 2^9 = 512. It
    // begins with unary(), so a signed exponent works too: 10^-3 is 0.001.
    double power()
    {
        const double base = unary();
        skip();
        if (peek('^'))
            return std::pow(base, power());
        return base;
    }
    double unary()
    {
        skip();
        if (peek('-'))
            return -unary();
        if (peek('+'))
            return unary();
        if (peek('(')) {
            const double v = sum();
            skip();
            if (!peek(')'))
                fail("missing )");
            return v;
        }
        return number();
    }
    double number()
    {
        const int start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isdigit(uchar(m_text[m_pos])) || m_text[m_pos] == '.'))
            ++m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            while (m_pos < m_text.size() && std::isdigit(uchar(m_text[m_pos])))
                ++m_pos;
        }
        bool ok = false;
        const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            fail("number expected");
        return v;
    }
    // Despite the name it consumes a matching character, so a caller must act on a true result.
    // Blanks are not skipped here; callers run skip() first.
    bool peek(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void skip()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    // The column counts from 1. File and line are unknown here; Reader adds them when it catches
    // the error.
    [[noreturn]] void fail(const char *what)
    {
        throw SourceError(QStringLiteral("%1 at column %2 of '%3'")
                              .arg(QLatin1String(what))
                              .arg(m_pos + 1)
                              .arg(QString::fromLatin1(m_text)));
    }

    QByteArray m_text;
    int m_pos = 0;
};

// Directories are searched in depth for *.txt, while a path that is not a directory is taken as it
// is, even one that does not exist; readFile() reports that.
QStringList sourceFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &p : paths) {
        if (QFileInfo(p).isDir()) {
            QStringList found;
            QDirIterator it(p, {QStringLiteral("*.txt")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
            // QDirIterator promises no order; sorting keeps the order of the library, and which
            // error comes first, the same from run to run.
            found.sort();
            files += found;
        } else {
            files.append(p);
        }
    }
    return files;
}

// A '#' cuts the line wherever it stands, so a name, label or formula cannot hold one.
QString stripComment(const QString &line)
{
    const int hash = line.indexOf(u'#');
    return (hash < 0 ? line : line.left(hash)).trimmed();
}

// Empty parts are kept: "a || b" gives three fields, so an empty field still counts in the size
// checks of dispatch().
QStringList fields(const QString &rest)
{
    QStringList parts = rest.split(u'|');
    for (QString &p : parts)
        p = p.trimmed();
    return parts;
}

// Accepts 1 to 2147483647 without sign or leading zero. Such a number has at most ten digits, and
// toInt() turns down what is larger, such as 3000000000. As 07 is refused, a number has one
// spelling, and ids can be compared as text.
bool isInt32Id(const QString &id)
{
    if (id.isEmpty() || id.size() > 10)
        return false;
    for (QChar c : id)
        if (!c.isDigit())
            return false;
    bool ok = false;
    id.toInt(&ok);
    return ok && !id.startsWith(u'0');
}

// The sources wrap descriptions at a comfortable width for review; the
// description window wraps by itself. So the lines of a paragraph are joined
// with one blank, an empty line keeps a paragraph break, and a line opening
// with a short label ("Reference:", "Example:") starts a line of its own.
QString flowText(const QStringList &lines)
{
    static const QRegularExpression label(QStringLiteral("^[A-Z][A-Za-z ]{0,24}:(\\s|$)"));
    QStringList out;
    // Tells whether a plain line may be glued to the last one; false at the start and after an
    // empty line, so out.last() exists when it is used. "A beam", "of steel.", "", "Reference: X"
    // becomes "A beam of steel.", an empty line and "Reference: X".
    bool joinable = false;
    for (const QString &line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            out.append(QString());
            joinable = false;
        } else if (joinable && !label.match(text).hasMatch()) {
            out.last() += u' ' + text;
        } else {
            out.append(text);
            joinable = true;
        }
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    while (!out.isEmpty() && out.first().isEmpty())
        out.removeFirst();
    return out.join(u'\n');
}

class Reader {
public:
    Library lib;

    void readFile(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            throw SourceError(QStringLiteral("%1: cannot read").arg(file));
        m_file = QFileInfo(file).fileName();
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // A file has to name its own property and group; nothing carries over from the file read
        // before, so the order of files cannot move an item to another group. m_inDescription
        // needs no reset, as a file that ends inside a description throws.
        m_property.clear();
        m_group.clear();
        m_calc = nullptr;
        for (m_line = 0; m_line < lines.size(); ++m_line) {
            const QString &raw = lines.at(m_line);
            // Tested before comments are stripped and keywords looked up: until 'end', a line is
            // text even if it starts with "unit" or holds a '#'.
            if (m_inDescription) {
                descriptionLine(raw);
                continue;
            }
            const QString line = stripComment(raw);
            if (line.isEmpty())
                continue;
            const int space = line.indexOf(u' ');
            const QString keyword = (space < 0 ? line : line.left(space)).toLower();
            const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
            dispatch(keyword, rest);
        }
        if (m_inDescription)
            fail(QStringLiteral("description without 'end'"));
    }

private:
    // A file may add to a group or property of another file by repeating its
    // line word for word; the same id under another name is a mistake.
    template <typename Item>
    bool continues(const QList<Item> &items, const QStringList &idName, const QString &what)
    {
        for (const Item &item : items) {
            // Group calls its id gid, the other types id; if constexpr compiles just the branch
            // whose member exists.
            if constexpr (std::is_same_v<Item, Group>) {
                if (item.gid != idName[0])
                    continue;
            } else if (item.id != idName[0]) {
                continue;
            }
            need(item.name == idName[1],
                 QStringLiteral("%1 %2 is '%3' elsewhere").arg(what, idName[0], item.name));
            return true;
        }
        return false;
    }

    void dispatch(const QString &keyword, const QString &rest)
    {
        if (keyword == QLatin1String("property")) {
            const QStringList idName = splitFirst(rest);
            need(isInt32Id(idName[0]), QStringLiteral("bad property id"));
            if (!continues(lib.properties, idName, QStringLiteral("property")))
                lib.properties.append({idName[0], idName[1]});
            m_property = idName[0];
        } else if (keyword == QLatin1String("unit")) {
            need(!m_property.isEmpty(), QStringLiteral("unit before any property"));
            // The line is split twice: "12 | inch | 0.0254" gives the id 12 and "inch | 0.0254",
            // which fields() then cuts into name and factor.
            const QStringList idName = splitFirst(rest);
            const QStringList nf = fields(idName[1]);
            need(nf.size() == 2, QStringLiteral("unit needs: UID | name | factor"));
            need(isInt32Id(idName[0]) && idName[0] != QLatin1String("9999"),
                 QStringLiteral("bad unit id"));
            double factor = 0;
            try {
                factor = evaluateFactor(nf[1]);
            } catch (const SourceError &e) {
                fail(QString::fromStdString(e.what()));
            }
            // A division by zero passes the parser as infinity or NaN and is caught here.
            need(std::isfinite(factor) && factor > 0,
                 QStringLiteral("factor must be positive and finite"));
            lib.units.append({idName[0], nf[0], factor, m_property});
        } else if (keyword == QLatin1String("group")) {
            const QStringList idName = splitFirst(rest);
            need(isInt32Id(idName[0]), QStringLiteral("bad group id"));
            if (!continues(lib.groups, idName, QStringLiteral("group")))
                lib.groups.append({idName[0], idName[1]});
            m_group = idName[0];
        } else if (keyword == QLatin1String("calculator")) {
            need(!m_group.isEmpty(), QStringLiteral("calculator before any group"));
            const QStringList idTitle = splitFirst(rest);
            need(isInt32Id(idTitle[0]), QStringLiteral("bad calculator id"));
            Calculator c;
            c.id = idTitle[0];
            c.gid = m_group;
            c.title = idTitle[1];
            c.where = QStringLiteral("%1:%2").arg(m_file).arg(m_line + 1);
            lib.calculators.append(c);
            // Points into the list, so it holds until the next append, after which it is set again
            // here. Nothing else may grow lib.calculators while it is in use.
            m_calc = &lib.calculators.last();
        } else if (keyword == QLatin1String("in") || keyword == QLatin1String("out")) {
            need(m_calc, QStringLiteral("'%1' outside a calculator").arg(keyword));
            // A bar straight after the keyword is optional: "in | a | b | c" and "in a | b | c"
            // give the same three fields.
            const QStringList io = fields(rest.startsWith(u'|') ? rest.mid(1) : rest);
            if (keyword == QLatin1String("in")) {
                need(io.size() == 3, QStringLiteral("in needs: label | symbol | unit"));
                need(m_calc->inputs.size() < 8, QStringLiteral("more than 8 inputs"));
                m_calc->inputs.append({io[0], io[1], io[2], {}});
            } else {
                need(io.size() == 4, QStringLiteral("out needs: label | symbol | unit | formula"));
                need(m_calc->outputs.size() < 8, QStringLiteral("more than 8 outputs"));
                m_calc->outputs.append({io[0], io[1], io[2], io[3]});
            }
            need(!io[0].isEmpty(), QStringLiteral("empty label"));
        } else if (keyword == QLatin1String("example")) {
            need(m_calc, QStringLiteral("example outside a calculator"));
            const QStringList ex = fields(rest.startsWith(u'|') ? rest.mid(1) : rest);
            need(ex.size() == 2, QStringLiteral("example needs: inputs | outputs"));
            Example e;
            // Inputs stay text as written, while expected outputs must be numbers. The comma
            // separates values, so decimals take a point: "1.5, 2 | 3" is two inputs and one
            // output. Whether the counts fit is left to load(), as more in or out lines may
            // follow.
            for (const QString &v : ex[0].split(u','))
                e.inputs.append(v.trimmed());
            for (const QString &v : ex[1].split(u',')) {
                bool ok = false;
                e.outputs.append(v.trimmed().toDouble(&ok));
                need(ok, QStringLiteral("expected output '%1' is not a number").arg(v.trimmed()));
            }
            m_calc->examples.append(e);
        } else if (keyword == QLatin1String("retired")) {
            const QStringList idReason = splitFirst(rest);
            need(isInt32Id(idReason[0]), QStringLiteral("bad retired id"));
            lib.retired.append(
                {idReason[0], idReason[1], QStringLiteral("%1:%2").arg(m_file).arg(m_line + 1)});
            // Lines after it belong to no calculator.
            m_calc = nullptr;
        } else if (keyword == QLatin1String("hidden")) {
            need(m_calc, QStringLiteral("hidden outside a calculator"));
            m_calc->hidden = true;
        } else if (keyword == QLatin1String("description:")) {
            // descriptionLine() uses m_calc without a test and relies on this one.
            need(m_calc, QStringLiteral("description outside a calculator"));
            m_inDescription = true;
            m_description.clear();
        } else {
            fail(QStringLiteral("unknown keyword '%1'").arg(keyword));
        }
    }

    void descriptionLine(const QString &raw)
    {
        // A line holding just "end" closes the text, so a description cannot contain one. A second
        // description of the same calculator replaces the first.
        if (raw.trimmed() == QLatin1String("end")) {
            m_calc->comments = flowText(m_description);
            m_inDescription = false;
            return;
        }
        QString text = raw;
        if (text.endsWith(u'\r'))
            text.chop(1);
        if (text.startsWith(QLatin1String("  ")))
            text = text.mid(2);
        m_description.append(text.trimmed().isEmpty() ? QString() : text);
    }

    // Splits at the first bar and leaves later ones in the second part: "3 | a | b" gives "3" and
    // "a | b". An id of blanks gets through here and is caught by isInt32Id() in dispatch().
    QStringList splitFirst(const QString &rest)
    {
        const int bar = rest.indexOf(u'|');
        need(bar > 0, QStringLiteral("expected 'ID | text'"));
        const QString second = rest.mid(bar + 1).trimmed();
        need(!second.isEmpty(), QStringLiteral("empty name"));
        return {rest.left(bar).trimmed(), second};
    }

    // The message is built before the call even when ok holds, so its expression must not rely on
    // what the check proves.
    void need(bool ok, const QString &what)
    {
        if (!ok)
            fail(what);
    }
    [[noreturn]] void fail(const QString &what)
    {
        throw SourceError(QStringLiteral("%1:%2: %3").arg(m_file).arg(m_line + 1).arg(what));
    }

    QString m_file;
    int m_line = 0;
    QString m_property;
    QString m_group;
    Calculator *m_calc = nullptr;
    bool m_inDescription = false;
    QStringList m_description;
};

// Reports the first repeat. It sees keys alone, so the message names no file or line.
void checkUnique(const QStringList &keys, const QString &what)
{
    QSet<QString> seen;
    for (const QString &k : keys) {
        if (seen.contains(k))
            throw SourceError(QStringLiteral("duplicate %1 '%2'").arg(what, k));
        seen.insert(k);
    }
}

} // namespace

// Sign and size are not judged here; Reader tests the result for a positive, finite factor.
double evaluateFactor(const QString &expression)
{
    return FactorParser(expression).parse();
}

QString Library::unitIdOf(const QString &unitRef) const
{
    if (unitRef == QLatin1String("-"))
        return QString::number(Schema::kNoUnitId);
    // The first slash separates, so a unit name may hold more: "Speed/m/s" is the unit "m/s" of
    // "Speed". A reference that starts with a slash names no property and is refused.
    const int slash = unitRef.indexOf(u'/');
    if (slash <= 0)
        throw SourceError(QStringLiteral("unit '%1' is not written Property/unit").arg(unitRef));
    const QString propName = unitRef.left(slash).trimmed();
    const QString unitName = unitRef.mid(slash + 1).trimmed();
    QString propId;
    // Property names match in any case. load() refuses two that differ in case alone before it
    // resolves units, so at most one fits. Unit names below must match exactly.
    for (const Property &p : properties)
        if (p.name.compare(propName, Qt::CaseInsensitive) == 0)
            propId = p.id;
    if (propId.isEmpty())
        throw SourceError(QStringLiteral("no property '%1'").arg(propName));
    // A property that shares another's unit list names units of that list.
    propId = unitListOwner(propId);
    for (const Unit &u : units)
        if (u.propId == propId && u.name == unitName)
            return u.uid;
    throw SourceError(QStringLiteral("no unit '%1' in the list of '%2'").arg(unitName, propName));
}

// Inputs come first, then outputs, each id followed by a comma, the last one too: two inputs and
// one output give a list like "12,15,31,".
QString Library::unitIdList(const Calculator &c) const
{
    QString list;
    for (const Io &io : c.inputs)
        list += unitIdOf(io.unitRef) + u',';
    for (const Io &io : c.outputs)
        list += unitIdOf(io.unitRef) + u',';
    return list;
}

// All files are read before anything is looked up across them, so a calculator may use a unit from
// a later file.
Library load(const QStringList &paths)
{
    Reader reader;
    for (const QString &file : sourceFiles(paths))
        reader.readFile(file);
    Library &lib = reader.lib;

    QStringList keys;
    for (const Property &p : lib.properties)
        keys.append(p.id);
    checkUnique(keys, QStringLiteral("property id"));
    keys.clear();
    for (const Property &p : lib.properties)
        keys.append(p.name.toLower());
    checkUnique(keys, QStringLiteral("property name"));
    keys.clear();
    for (const Unit &u : lib.units)
        keys.append(u.uid);
    checkUnique(keys, QStringLiteral("unit id"));
    keys.clear();
    // The property id in front limits the check to one list: "3/m" and "4/m" are different keys.
    for (const Unit &u : lib.units)
        keys.append(u.propId + u'/' + u.name.toLower());
    checkUnique(keys, QStringLiteral("unit name"));
    keys.clear();
    for (const Group &g : lib.groups)
        keys.append(g.gid);
    checkUnique(keys, QStringLiteral("group id"));
    keys.clear();
    for (const Calculator &c : lib.calculators)
        keys.append(c.id);
    checkUnique(keys, QStringLiteral("calculator id"));
    keys.clear();
    // Holds pointers into lib.retired, which must not change while the table is in use.
    QHash<QString, const Retired *> retired;
    for (const Retired &r : lib.retired) {
        keys.append(r.id);
        retired.insert(r.id, &r);
    }
    checkUnique(keys, QStringLiteral("retired id"));

    for (const Calculator &c : lib.calculators) {
        auto where = [&](const QString &what) {
            return SourceError(c.where + QStringLiteral(": ") + what);
        };
        if (const Retired *r = retired.value(c.id))
            throw where(QStringLiteral("calculator id %1 is retired (%2: %3)")
                            .arg(c.id, r->where, r->reason));
        // The upper limit was checked as the lines were read; what can still fail here is an empty
        // list.
        if (c.inputs.isEmpty() || c.outputs.isEmpty())
            throw where(QStringLiteral("a calculator needs 1 to 8 inputs and outputs"));
        // Called for its errors alone: a unit reference that cannot be resolved is reported here
        // with the calculator's place, before write() builds the list again.
        try {
            (void)lib.unitIdList(c);
        } catch (const SourceError &e) {
            throw where(QString::fromStdString(e.what()));
        }
        for (const Example &e : c.examples)
            if (e.inputs.size() != c.inputs.size() || e.outputs.size() != c.outputs.size())
                throw where(QStringLiteral("example has the wrong number of values"));
    }
    return lib;
}

// Stores properties, units, groups and calculators; examples and retired ids are not written.
void write(const Library &lib, Connection &connection, bool createTables)
{
    const Catalog catalog(connection);
    // The batch is open before the tables are made, and commit() comes after the last insert, so
    // an exception on the way skips it.
    Catalog::Batch batch(catalog);
    if (createTables)
        connection.createSchema();
    for (const Property &p : lib.properties)
        catalog.insertProperty(p.id, p.name);
    for (const Unit &u : lib.units)
        catalog.insertUnit(u.uid, u.name, u.factor, u.propId);
    for (const Group &g : lib.groups)
        catalog.insertGroup(g.gid, g.name);

    for (const Calculator &c : lib.calculators) {
        CalculatorRow row;
        row.id = c.id;
        row.gid = c.gid;
        row.title = c.title;
        for (const Io &io : c.inputs)
            row.inputs.append({io.label, io.symbol, {}});
        for (const Io &io : c.outputs)
            row.outputs.append({io.label, io.symbol, io.formula});
        // The ids follow the order of the fields just built, which ties each id to its field.
        row.unitIdList = lib.unitIdList(c);
        row.comments = c.comments;
        row.df = QString::fromLatin1(c.hidden ? Schema::kHiddenFlag : Schema::kShownFlag);
        catalog.insertCalculator(row);
    }
    batch.commit();
}

} // namespace Stock
