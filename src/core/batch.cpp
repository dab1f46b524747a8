/*
 * Runs a calculator over a table, from CSV text in to CSV or JSON text out. BatchRun::make settles
 * once what depends on the header: the input each column feeds, the unit it is read in and the
 * outputs to show. run() only reads that state, so no row affects another. A fault in the header
 * ends the job before any row is calculated, while a fault in a row travels in that row's error
 * text, next to whatever outputs did succeed.
 */
#include "core/batch.h"

#include "core/jsonstream.h"
#include "eval/numberformat.h"

#include <QIODevice>

// ---------------------------------------------------------------------------
// Naming fields and units

QList<int> FieldsNamed(const std::array<QString, kMaxInOut> &labels,
                       const std::array<QString, kMaxInOut> &symbols, const QList<int> &fields,
                       const QString &key)
{
    // A key that reads as a number is never tried as a label or symbol: "2" is index 1 if that
    // field can be named, and otherwise nothing. "0" gives index -1, which no list of fields
    // holds.
    const QString wanted = TrimBlanks(key);
    bool isNumber = false;
    const int k = wanted.toInt(&isNumber);
    if (isNumber)
        return fields.contains(k - 1) ? QList<int>{k - 1} : QList<int>{};
    // Four passes, stopping at the first with a match: labels exactly, labels in any case, then
    // symbols likewise. With labels "Da" and "DA", the key "Da" finds one field but "da" finds
    // both, which the caller must treat as ambiguous.
    for (const auto *names : {&labels, &symbols}) {
        for (const auto sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            QList<int> found;
            for (const int i : fields)
                if (TrimBlanks((*names)[i]).compare(wanted, sensitivity) == 0)
                    found.append(i);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QString FieldNumbersText(const QList<int> &fields)
{
    QStringList numbers;
    for (const int i : fields)
        numbers.append(QString::number(i + 1));
    // Also keeps takeLast() below from running on an empty list; no fields give an empty text.
    if (numbers.size() < 2)
        return numbers.join(QString());
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

std::optional<int> UnitTakenBy(const FieldUnitList &list, const QString &name, QString &why)
{
    // A negative stored index marks a field without units, so every name is refused. The reasons
    // set here are fragments that the caller puts its own place in front of, as make() does with
    // the column.
    if (list.stored < 0) {
        why = QStringLiteral("takes no unit, \"%1\" given").arg(name);
        return std::nullopt;
    }
    const int i = list.indexNamed(name);
    if (i < 0) {
        why = QStringLiteral("no unit \"%1\" here; it takes %2").arg(name, list.namesText());
        return std::nullopt;
    }
    return i;
}

// ---------------------------------------------------------------------------
// CSV

CsvReader::CsvReader(QTextStream &in) : m_in(in)
{
}

// m_own is declared before m_in in the class, so the stream exists by the time the reference is
// bound to it.
CsvReader::CsvReader(QIODevice *device) : m_own(std::make_unique<QTextStream>(device)), m_in(*m_own)
{
}

std::optional<QStringList> CsvReader::next()
{
    // The fault belongs to one record only. A record with an unclosed quote is still returned, so
    // fault() has to be read after each call and before the next.
    m_fault.clear();
    // The first line of the record that is not empty.
    for (;;) {
        if (!m_in.readLineInto(&m_text))
            return std::nullopt;
        ++m_line;
        if (m_line == 1 && m_text.startsWith(QChar(0xFEFF)))
            m_text.remove(0, 1);
        if (m_text.endsWith(u'\r'))
            m_text.chop(1); // a lone CR before the end of the input
        if (!m_text.isEmpty())
            break;
    }
    m_recordLine = m_line;
    QStringList cells;
    QString cell;
    bool quoted = false;    // inside a quoted cell
    bool wasQuoted = false; // the cell began with a quote
    for (;;) {
        const qsizetype n = m_text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar ch = m_text.at(i);
            if (quoted) {
                if (ch == u'"') {
                    // A doubled quote stands for one, and the second is stepped over: "a""b" in
                    // the file reads as a"b. A single quote ends the quoted part.
                    if (i + 1 < n && m_text.at(i + 1) == u'"') {
                        cell += u'"';
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    cell += ch;
                }
            } else if (ch == u',') {
                cells.append(cell);
                cell.clear();
                wasQuoted = false;
            } else if (ch == u'"' && cell.isEmpty() && !wasQuoted) {
                quoted = true;
                wasQuoted = true;
            } else {
                // Takes more than plain text: a quote inside a cell that did not begin with one
                // stays as it is (5" pipe), and text after a closing quote joins the cell, so "a"b
                // reads as ab.
                cell += ch;
            }
        }
        if (!quoted)
            break;
        // A line end inside the quotes belongs to the cell.
        if (!m_in.readLineInto(&m_text)) {
            m_fault = QStringLiteral("a quoted cell from line %1 is not closed").arg(m_recordLine);
            break;
        }
        ++m_line;
        if (m_text.endsWith(u'\r'))
            m_text.chop(1);
        // readLineInto() dropped the line end, so it is put back before the next line's text is
        // scanned. An empty line inside the quotes thus adds one LF of its own.
        cell += u'\n';
    }
    // The last cell has no comma after it to store it. "a,b," therefore gives three cells, the
    // last one empty.
    cells.append(cell);
    return cells;
}

namespace {

// Quotes only where CsvReader would otherwise split or misread the cell: 3" pipe becomes "3""
// pipe". Blanks at the ends do not call for quotes.
QString csvCell(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString cellsText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(n);
}

} // namespace

// A record of one empty cell comes out as an empty line, which CsvReader skips when reading.
QString CsvRecord(const QStringList &cells)
{
    QString record;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            record += u',';
        record += csvCell(cells.at(i));
    }
    return record;
}

// ---------------------------------------------------------------------------
// The run

std::optional<BatchRun> BatchRun::make(const RunSetup &setup, const QStringList &header,
                                       QString &error)
{
    BatchRun run;
    run.m_setup = setup;
    const CalculatorData &c = setup.calculator;
    // Without an input count there are no inputs to name, so any header cell is refused.
    run.m_noIn = c.noIn().value_or(0);
    QList<int> inputFields;
    for (int i = 0; i < run.m_noIn; ++i)
        inputFields.append(i);
    const FieldCaptions stored = CaptionsOf(c);
    std::array<int, kMaxInOut> columnOf;
    // -1 marks an input that no column has claimed yet.
    columnOf.fill(-1);
    for (qsizetype col = 0; col < header.size(); ++col) {
        const QString &cell = header.at(col);
        auto refuse = [&](const QString &why) {
            error = QStringLiteral("column %1, \"%2\": %3").arg(col + 1).arg(cell, why);
            return std::nullopt;
        };
        // The whole cell names the input, else the name before a unit in
        // parentheses does.
        QList<int> found = FieldsNamed(c.inLabels, c.inSymbols, inputFields, cell);
        // Three states: nothing when no unit was split off, which leaves the setup's choice alone;
        // an empty text for "()"; otherwise the unit's name.
        std::optional<QString> unit;
        const QString trimmed = TrimBlanks(cell);
        const qsizetype open = trimmed.lastIndexOf(u'(');
        // Trying the whole cell first keeps a label that itself ends in parentheses intact. In
        // "Diameter (in)", 13 characters with the parenthesis at 9, the name is the first 9
        // characters and the unit the 13 - 9 - 2 = 2 characters from 10.
        if (found.isEmpty() && open >= 0 && trimmed.endsWith(u')')) {
            found = FieldsNamed(c.inLabels, c.inSymbols, inputFields, trimmed.left(open));
            unit = TrimBlanks(trimmed.mid(open + 1, trimmed.size() - open - 2));
        }
        if (found.isEmpty())
            return refuse(QStringLiteral("calculator %1 has no such input").arg(c.id));
        if (found.size() > 1)
            return refuse(
                QStringLiteral("names inputs %1: give the number").arg(FieldNumbersText(found)));
        const int i = found.first();
        if (columnOf[i] >= 0)
            return refuse(
                QStringLiteral("input %1 is in column %2 already").arg(i + 1).arg(columnOf[i] + 1));
        if (setup.given[i])
            return refuse(QStringLiteral("input %1 is given as a value already").arg(i + 1));
        if (unit && !unit->isEmpty()) {
            QString why;
            const std::optional<int> u = UnitTakenBy(setup.units.inputs[i], *unit, why);
            if (!u)
                return refuse(why);
            // Changes the run's own copy of the setup, not the caller's. Every row's value in this
            // column is then read in this unit.
            run.m_setup.chosen.inputs[i] = *u;
        } else if (unit) {
            // "()": the stored unit, and only for a field without one.
            if (setup.units.inputs[i].stored >= 0)
                return refuse(QStringLiteral("the unit is missing; it takes %1")
                                  .arg(setup.units.inputs[i].namesText()));
            run.m_setup.chosen.inputs[i] = -1;
        }
        // The two maps run opposite ways: columnOf from input to column, for the checks here, and
        // m_columnInputs from column to input, for run(). One append per header cell keeps the
        // latter's index equal to the column.
        columnOf[i] = int(col);
        run.m_columnInputs.append(i);
    }
    for (int i = 0; i < run.m_noIn; ++i) {
        if (columnOf[i] < 0 && !setup.given[i]) {
            error = QStringLiteral("input %1, %2, is in no column and not given")
                        .arg(i + 1)
                        .arg(stored.inputs[i]);
            return std::nullopt;
        }
    }
    // Has to follow the header loop, since a column may have changed the unit its input is
    // captioned with.
    run.m_captions = CaptionsIn(c, run.m_setup.units, run.m_setup.chosen);
    run.m_inputHeaders = header;
    // Goes over every output slot, not the calculator's output count: a caption alone earns a
    // column. m_outputs and m_outputHeaders grow together, so one position serves both.
    for (int k = 0; k < kMaxInOut; ++k) {
        if (run.m_captions.outputs[k].isEmpty())
            continue;
        run.m_outputs.append(k);
        run.m_outputHeaders.append(run.m_captions.outputs[k]);
    }
    return run;
}

BatchRow BatchRun::run(qint64 number, const QStringList &cells) const
{
    BatchRow row;
    row.number = number;
    const qsizetype columns = m_columnInputs.size();
    // The row gets its full width before anything can fail, so a failed row still lines up with
    // the header. Under three columns, a row of two cells gains an empty third and a row of four
    // loses its last; the error tells the real count.
    row.inputs = cells.mid(0, columns);
    while (row.inputs.size() < columns)
        row.inputs.append(QString());
    for (qsizetype k = 0; k < m_outputs.size(); ++k)
        row.outputs.append(QString());
    if (cells.size() != columns) {
        row.error =
            QStringLiteral("row %1 has %2; the header has %3")
                .arg(QString::number(number), cellsText(cells.size()), QString::number(columns));
        return row;
    }
    // Starts from a fresh copy of the fixed inputs on each row. make() refused columns for fixed
    // inputs, so the cells never replace one.
    std::array<QString, kMaxInOut> typed = m_setup.typed;
    for (qsizetype col = 0; col < columns; ++col)
        typed[m_columnInputs.at(col)] = cells.at(col);
    const UnitSelection &chosen = m_setup.chosen;
    const Arithmetic arithmetic = m_setup.arithmetic;
    const InputCheck check = CheckInputsIn(typed, m_noIn, m_setup.units, chosen, arithmetic);
    if (!check.ok()) {
        const int i = check.refused;
        // All texts go into one arg() call, so a "%1" typed in a cell is not taken for a place
        // marker.
        row.error = QStringLiteral("Invalid Input: input %1, %2: \"%3\"")
                        .arg(QString::number(i + 1), m_captions.inputs[i], typed[i]);
        return row;
    }
    const QList<OutputResult> results = CalculateResults(m_setup.calculator, check, arithmetic);
    QStringList errors;
    for (qsizetype n = 0; n < m_outputs.size(); ++n) {
        // n is the place in the row, k the calculator's own output index; they differ once an
        // output without a caption is left out.
        const int k = m_outputs.at(n);
        if (k >= results.size())
            continue; // a labelled output beyond the count stays empty, as in the window
        const OutputResult &result = results.at(k);
        if (!result.valid()) {
            // A report's stand-in value is no result: the cell stays empty.
            errors.append(QStringLiteral("Invalid Formula: output %1, %2")
                              .arg(QString::number(k + 1), m_captions.outputs[k]));
            continue;
        }
        const std::optional<QString> shown =
            OutputTextIn(result, m_setup.units.outputs[k], chosen.outputs[k], arithmetic);
        if (shown) {
            row.outputs[n] = *shown;
        } else {
            errors.append(QStringLiteral("output %1, %2: the result cannot be shown in %3")
                              .arg(QString::number(k + 1), m_captions.outputs[k],
                                   m_setup.units.outputs[k].units.at(chosen.outputs[k]).name));
        }
    }
    // One failed output does not stop the others, so several messages may meet here. With none the
    // text is empty, which is what ok() tests.
    row.error = errors.join(QStringLiteral("; "));
    return row;
}

QString BatchCsvHeader(const BatchRun &run)
{
    return CsvRecord(run.inputHeaders() + run.outputHeaders() +
                     QStringList{QStringLiteral("error")});
}

// Must keep the column order of BatchCsvHeader; the error cell is written even when empty so that
// all rows have the same width.
QString BatchCsvRow(const BatchRow &row)
{
    return CsvRecord(row.inputs + row.outputs + QStringList{row.error});
}

QByteArray BatchJsonLine(const BatchRun &run, const BatchRow &row)
{
    // Written by hand: a QJsonObject would sort the columns by name.
    QByteArray line = "{\"row\":" + QByteArray::number(row.number) + ",\"inputs\":{";
    // Pairs keys and values by position. A key without a value gets an empty text, so each header
    // cell still has its member.
    auto members = [&line](const QStringList &keys, const QStringList &values) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                line += ',';
            JsonObjectWriter::appendQuoted(line, keys.at(i));
            line += ':';
            JsonObjectWriter::appendQuoted(line, i < values.size() ? values.at(i) : QString());
        }
    };
    members(run.inputHeaders(), row.inputs);
    line += "},\"outputs\":{";
    members(run.outputHeaders(), row.outputs);
    line += '}';
    if (!row.ok()) {
        line += ",\"error\":";
        JsonObjectWriter::appendQuoted(line, row.error);
    }
    line += '}';
    return line;
}
