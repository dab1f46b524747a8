#pragma once

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "eval/arithmetic.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <array>
#include <memory>
#include <optional>

class QIODevice;

// A calculator run over a table, one row at a time: `reckora-cli run --csv`
// and the window's "Run a table..." read a CSV table whose header names the
// inputs and get the same table back with the outputs added. Nothing holds
// the table: a row is read, calculated and handed on before the next one.

// ---------------------------------------------------------------------------
// Naming fields and units, as `reckora-cli run` names them

// The fields `key` names among `fields` (the field indices that can be
// named): its number (1 for the first), else its label, else its symbol,
// each exactly and then in any case. The matches of the first way that found
// any: more than one is ambiguous.
[[nodiscard]] QList<int> FieldsNamed(const std::array<QString, kMaxInOut> &labels,
                                     const std::array<QString, kMaxInOut> &symbols,
                                     const QList<int> &fields, const QString &key);

// "2 and 3", "1, 2 and 4": the matches of an ambiguous key, by number.
[[nodiscard]] QString FieldNumbersText(const QList<int> &fields);

// The index of unit `name` in `list`, or, with `why` set, why the field does
// not take it ("no unit "x" here; it takes in, m, mm").
[[nodiscard]] std::optional<int> UnitTakenBy(const FieldUnitList &list, const QString &name,
                                             QString &why);

// ---------------------------------------------------------------------------
// CSV as RFC 4180 has it

// Reads CSV records one at a time: fields separated by ",", a field in
// double quotes may hold commas, line ends and doubled quotes (""), lines
// end in LF or CR LF (a line end inside quotes is read as LF). Empty lines
// are skipped. A byte order mark at the start is skipped; the text is UTF-8.
class CsvReader {
public:
    // Reads `in` as it stands; it must outlive the reader.
    explicit CsvReader(QTextStream &in);
    // Reads `device` (open for reading) through a stream of its own.
    explicit CsvReader(QIODevice *device);

    // The next record; nothing at the end of the input.
    [[nodiscard]] std::optional<QStringList> next();
    // The line the record next() gave last starts on, 1 for the first.
    [[nodiscard]] qint64 line() const { return m_recordLine; }
    // Why the last record is not whole (a quote not closed before the end of
    // the input); empty when it is.
    [[nodiscard]] const QString &fault() const { return m_fault; }

private:
    std::unique_ptr<QTextStream> m_own;
    QTextStream &m_in;
    QString m_text;
    qint64 m_line = 0;
    qint64 m_recordLine = 0;
    QString m_fault;
};

// One CSV record: cells quoted where they hold a comma, a quote or a line
// end, joined by ","; no line end.
[[nodiscard]] QString CsvRecord(const QStringList &cells);

// ---------------------------------------------------------------------------
// The run

// A calculator ready to run many times: its field units, the unit each field
// is shown in, and the inputs that are the same on every row.
struct RunSetup {
    CalculatorData calculator;
    CalculatorUnits units;
    UnitSelection chosen = storedUnits();
    std::array<QString, kMaxInOut> typed; // the fixed inputs, as typed
    std::array<bool, kMaxInOut> given{};  // which inputs are fixed
    Arithmetic arithmetic = Arithmetic::Classic;
};

// One row of the result: the input cells as read (as many as the header
// has), then one cell per output, and what went wrong with the row.
struct BatchRow {
    qint64 number = 0; // 1 for the first row after the header
    QStringList inputs;
    QStringList outputs;
    QString error; // empty: every output was calculated and shown
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

class BatchRun {
public:
    // A run of `setup` over a table with `header`: each cell names an input
    // by number, label or symbol, optionally with the unit its values are
    // in ("Diameter (in)"; "Diameter ()" or "Diameter (m)" for the stored
    // unit). Nothing, with `error` set, for a cell that names no input or
    // no unit of it, names an input twice or one the setup fixes, and when
    // an input is neither in the header nor fixed: before any row is run.
    [[nodiscard]] static std::optional<BatchRun> make(const RunSetup &setup,
                                                      const QStringList &header, QString &error);

    // The header cells as read, then "label (unit)" of every shown output
    // in the unit it is shown in.
    [[nodiscard]] const QStringList &inputHeaders() const { return m_inputHeaders; }
    [[nodiscard]] const QStringList &outputHeaders() const { return m_outputHeaders; }

    // Row `number` of the table: `cells` are the inputs of the header's
    // columns. A row with another number of cells than the header, a refused
    // input ("Invalid Input: ..."), a formula that reported ("Invalid
    // Formula: ...") or a value its unit cannot show fails the row with a
    // message; an output that failed is an empty cell.
    [[nodiscard]] BatchRow run(qint64 number, const QStringList &cells) const;

private:
    BatchRun() = default;

    RunSetup m_setup;
    FieldCaptions m_captions;
    QList<int> m_columnInputs; // the input of each header column
    QList<int> m_outputs;      // the shown outputs, in order
    int m_noIn = 0;
    QStringList m_inputHeaders;
    QStringList m_outputHeaders;
};

// The CSV header of the result: the input columns, the outputs, "error".
[[nodiscard]] QString BatchCsvHeader(const BatchRun &run);
// A row as CSV: its cells, then the error (empty when the row is whole);
// no line end.
[[nodiscard]] QString BatchCsvRow(const BatchRow &row);
// A row as one JSON object on one line, no line end:
// {"row":N,"inputs":{HEADER:CELL,...},"outputs":{"label (unit)":VALUE,...}}
// with "error":MESSAGE after them when the row failed; the cells and values
// as texts, in the table's column order.
[[nodiscard]] QByteArray BatchJsonLine(const BatchRun &run, const BatchRow &row);
