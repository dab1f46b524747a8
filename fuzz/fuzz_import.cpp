// Feeds arbitrary bytes to the import file reader (no database: reading and
// checking a file needs none). Beyond the sanitizers' own checks:
// - a file Qt's own JSON reader refuses is refused here too;
// - whatever is accepted keeps the format's rules (1 to 8 inputs and
//   outputs, labels not blank, every unit listed once with a usable factor);
// - an accepted file written out again by Qt's JSON writer reads back to
//   exactly the same calculators, so escapes, numbers and UTF-8 are read as
//   the exporter writes them.

#include "core/exchange.h"

#include "core/calculation.h"
#include "eval/numberformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Everything the file gives, read out of it.
struct FileData {
    QList<Exchange::FileProperty> properties;
    QList<Exchange::FileCalculator> calculators;
};

// Copies all the reader yields into plain lists, so two files can be compared after their readers
// are gone. No exception is caught here: a refusal at any step leaves through the caller's
// handler, and a half-filled FileData is never returned.
FileData readFile(const QByteArray &bytes)
{
    const Exchange::File file(bytes);
    FileData data{file.properties(), {}};
    file.forEachCalculator(
        [&data](const Exchange::FileCalculator &c) { data.calculators.append(c); });
    // The announced count must equal the number of callbacks: announcing 3 and delivering 2 traps.
    if (data.calculators.size() != file.calculatorCount())
        __builtin_trap();
    return data;
}

// Mirrors the optional unit: an empty one becomes JSON null, and the pair ("Length", "metre")
// becomes an object with property "Length" and name "metre".
QJsonValue unitRef(const std::optional<std::pair<QString, QString>> &unit)
{
    if (!unit)
        return QJsonValue::Null;
    return QJsonObject{{"property", unit->first}, {"name", unit->second}};
}

// Rebuilds the document from the parsed data alone, so whatever the reader lost or altered shows
// up when same() compares the second reading with the first.
QByteArray writtenAgain(const FileData &data)
{
    QJsonArray calculators;
    for (const Exchange::FileCalculator &c : data.calculators) {
        // Inputs are written without a formula although sameIos compares that field for them too,
        // so the reader must not carry one over from an input.
        QJsonArray inputs;
        for (const Exchange::FileIo &io : c.inputs)
            inputs.append(QJsonObject{
                {"label", io.label}, {"symbol", io.symbol}, {"unit", unitRef(io.unit)}});
        QJsonArray outputs;
        for (const Exchange::FileIo &io : c.outputs)
            outputs.append(QJsonObject{{"label", io.label},
                                       {"symbol", io.symbol},
                                       {"unit", unitRef(io.unit)},
                                       {"formula", io.formula}});
        calculators.append(QJsonObject{{"title", c.title},
                                       {"group", c.group},
                                       {"description", c.description},
                                       {"hidden", c.hidden},
                                       {"inputs", inputs},
                                       {"outputs", outputs}});
    }
    QJsonArray properties;
    for (const Exchange::FileProperty &p : data.properties) {
        QJsonArray units;
        for (const Exchange::FileUnit &u : p.units)
            units.append(QJsonObject{{"name", u.name}, {"factor", u.factor}});
        properties.append(QJsonObject{{"name", p.name}, {"units", units}});
    }
    return QJsonDocument(QJsonObject{{"format", QLatin1String(Exchange::kFormatName)},
                                     {"version", Exchange::kFormatVersion},
                                     {"calculators", calculators},
                                     {"properties", properties}})
        .toJson();
}

bool sameIos(const QList<Exchange::FileIo> &a, const QList<Exchange::FileIo> &b)
{
    // Equal sizes come first, because the loop indexes both lists with the same k.
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (a[k].label != b[k].label || a[k].symbol != b[k].symbol || a[k].unit != b[k].unit ||
            a[k].formula != b[k].formula)
            return false;
    return true;
}

// Order counts: entries are compared position by position, so the same calculators in another
// sequence are not the same file.
bool same(const FileData &a, const FileData &b)
{
    if (a.calculators.size() != b.calculators.size() || a.properties.size() != b.properties.size())
        return false;
    for (qsizetype i = 0; i < a.calculators.size(); ++i) {
        const Exchange::FileCalculator &x = a.calculators[i];
        const Exchange::FileCalculator &y = b.calculators[i];
        if (x.title != y.title || x.group != y.group || x.description != y.description ||
            x.hidden != y.hidden || !sameIos(x.inputs, y.inputs) || !sameIos(x.outputs, y.outputs))
            return false;
    }
    for (qsizetype i = 0; i < a.properties.size(); ++i) {
        const Exchange::FileProperty &x = a.properties[i];
        const Exchange::FileProperty &y = b.properties[i];
        if (x.name != y.name || x.units.size() != y.units.size())
            return false;
        // Factors are compared exactly, without a tolerance: 0.1 must come back as the identical
        // double. NaN, which equals nothing, cannot get this far because keepsTheRules has already
        // run.
        for (qsizetype j = 0; j < x.units.size(); ++j)
            if (x.units[j].name != y.units[j].name || x.units[j].factor != y.units[j].factor)
                return false;
    }
    return true;
}

// The format's rules on what was accepted.
bool keepsTheRules(const FileData &data)
{
    // Units are keyed by property and name together, so two properties may each have a unit of the
    // same name. This set must be complete before the calculators are checked against it.
    QSet<std::pair<QString, QString>> units;
    QSet<QString> properties;
    for (const Exchange::FileProperty &p : data.properties) {
        // Blanks are trimmed only for the emptiness test. Duplicates are matched on the untrimmed
        // name, so "A" and "A " count as two properties.
        if (TrimBlanks(p.name).isEmpty() || properties.contains(p.name))
            return false;
        properties.insert(p.name);
        for (const Exchange::FileUnit &u : p.units) {
            // The finiteness test is needed beside the sign test: NaN and positive infinity both
            // pass `factor <= 0` as false.
            if (TrimBlanks(u.name).isEmpty() || !std::isfinite(u.factor) || u.factor <= 0 ||
                units.contains({p.name, u.name}))
                return false;
            units.insert({p.name, u.name});
        }
    }
    for (const Exchange::FileCalculator &c : data.calculators) {
        if (TrimBlanks(c.title).isEmpty() || TrimBlanks(c.group).isEmpty())
            return false;
        // Looping over pointers applies one set of checks to both lists without copying them.
        for (const auto *ios : {&c.inputs, &c.outputs}) {
            if (ios->isEmpty() || ios->size() > kMaxInOut)
                return false;
            // A missing unit is allowed, but one that is given must be a pair collected above.
            for (const Exchange::FileIo &io : *ios)
                if (TrimBlanks(io.label).isEmpty() || (io.unit && !units.contains(*io.unit)))
                    return false;
        }
    }
    return true;
}

} // namespace

// A refusal with a message ends the run normally, while a trap or an exception other than
// Exchange::Error stops the fuzzer and reports the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QJsonParseError qtError{};
    (void)QJsonDocument::fromJson(bytes, &qtError);
    FileData file;
    try {
        file = readFile(bytes);
    } catch (const Exchange::Error &e) {
        if (e.message().isEmpty())
            __builtin_trap();
        return 0;
    }
    // The check goes one way only: valid JSON may still be refused for breaking the format's
    // rules.
    if (qtError.error != QJsonParseError::NoError)
        __builtin_trap(); // accepted what is not JSON
    if (!keepsTheRules(file))
        __builtin_trap();
    FileData again;
    try {
        again = readFile(writtenAgain(file));
    } catch (const Exchange::Error &) {
        // Refusing fuzzed bytes is normal, but refusing the rewritten form of an accepted file is
        // a failure.
        __builtin_trap();
    }
    if (!same(file, again))
        __builtin_trap();
    return 0;
}
