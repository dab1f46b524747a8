/*
 * Calculates one calculator many times and writes the results as a table. runTable gets a prepared
 * RunSetup and handles a CSV input row by row, writing each result before it reads the next row,
 * so the table is not held in memory. cmdSweep parses its range, has prepareRun fill the RunSetup,
 * finds the varied input in it and calculates the whole table before writing. Both send the table
 * to out and the number of failures to err, and return the failure status when something in the
 * table failed.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "core/batch.h"
#include "core/sweep.h"
#include "eval/numberformat.h"

#include <QElapsedTimer>
#include <QFile>

#include <memory>
#include <optional>

namespace {

const QString kRun = QStringLiteral("run");
const QString kSweep = QStringLiteral("sweep");
const QString kSweepSynopsis = QStringLiteral(
    "reckora-cli sweep --vary K=FROM:TO[:POINTS] [--log] [--input K=VALUE]... "
    "[--output-unit K=UNIT]... [--double|--classic] [--database PATH] [--] ID [VALUE...]");

// The first arg call fills %1 and %2 together; each later call fills the lowest marker left, so
// the maximum goes to %3 and the default to %4. Swapping the last two calls would swap the numbers
// in the text.
QString sweepUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Calculates calculator ID over a range of one input, as Calculate does at
every point, and writes the table as CSV: a header row, "label (unit)" of
the varied input and of every output, then one row per point; "." is the
decimal point, and an output that failed at a point (a formula that
reported "Invalid Formula", a value its unit cannot show) is an empty
cell.

--vary K=FROM:TO[:POINTS] names the input that varies (by number, label or
symbol, as run's --input does), the first and last value, and the number of
points, 2 to %3 (%4 without it). FROM and TO may carry a unit after a blank,
one of the input's units as run takes them; the range and the first column
are then in that unit:
  reckora-cli sweep 1102 --vary "d=1 in:10 in:10"
  reckora-cli sweep 1201 1000 "" 0.05 0.001 --vary "V=0.1:10:50" --log
The other inputs are given as run takes them: VALUEs in order (the varied
one may be left empty, "") and --input K=VALUE; --output-unit K=UNIT shows
output K in UNIT.

Options:
  --vary K=FROM:TO[:POINTS]
                   The input that varies and its range.
  --log            Points evenly spaced on a logarithmic scale: FROM and TO
                   of one sign, neither 0.
  --input K=VALUE  One input, by number, label or symbol (repeatable).
  --output-unit K=UNIT
                   Output K shown in UNIT (repeatable).
  --double         Compute in double precision.
  --classic        Compute in single precision.
  --database PATH  The database file (see below).
  -h, --help       Show this text.

%2
Exit status: 0 when every point was calculated, 1 when an output failed at
some point (standard error says at how many; the table is written all the
same), for a refused input other than the varied one, for a unit an input
does not take and for a calculator that cannot be found or read, 2 on a
usage error (a range that cannot be swept included).
)usage")
        .arg(kSweepSynopsis, Cli::databaseHelp())
        .arg(kMaxSweepPoints)
        .arg(kDefaultSweepPoints);
}

// A bound of the range: its value and the unit typed after it.
struct Bound {
    double value = 0;
    // Empty when the bound was typed without one.
    QString unit;
};

// A bound as the inputs read numbers: no digit groups, "." as the point.
std::optional<Bound> boundOf(const QString &text)
{
    const auto [number, unit] = Cli::splitUnit(TrimBlanks(text));
    const std::optional<QString> plain = PlainDecimalText(number);
    // An empty number, as in "d=:10", gives no bound, which cmdSweep reports as a usage error.
    if (!plain || plain->isEmpty())
        return std::nullopt;
    const std::optional<double> value = NumericValue(*plain);
    if (!value)
        return std::nullopt;
    return Bound{*value, unit};
}

// The progress line of a long run, on a terminal only: "run: 120000
// rows...", rewritten in place at most a few times a second.
class Progress {
public:
    explicit Progress(QTextStream &err) : m_err(err), m_terminal(Cli::isTerminal(err))
    {
        m_clock.start();
    }
    void rows(qint64 count)
    {
        // The clock is read on each 1024th row; the other rows cost one test.
        if (!m_terminal || (count & 1023) != 0)
            return;
        const qint64 now = m_clock.elapsed();
        // Nothing appears in the first second, and after that the lines are at least 250 ms apart.
        if (now < 1000 || now - m_shownAt < 250)
            return;
        m_shownAt = now;
        // The carriage return goes back to the start of the line. The count grows from call to
        // call, so the new text covers the old one in full.
        const QString line = QStringLiteral("\rrun: %1 rows...").arg(count);
        m_width = line.size();
        m_err << line;
        m_err.flush();
    }
    // Clears the line, so that what follows starts on a clean one.
    void end()
    {
        // A width of zero means that no progress line was written, as on a stream that is no
        // terminal, and then nothing is sent.
        if (m_width == 0)
            return;
        m_err << u'\r' << QString(m_width, u' ') << u'\r';
        m_err.flush();
    }

private:
    QTextStream &m_err;
    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_shownAt = 0;
    qsizetype m_width = 0;
};

} // namespace

int Cli::runTable(const ParsedArgs &a, const RunSetup &setup, QTextStream &in, QTextStream &out,
                  QTextStream &err)
{
    const QString path = a.value("--csv");
    // Declared before the reader, which reads through a pointer to it, so that the reader is
    // destroyed first.
    QFile file;
    std::unique_ptr<CsvReader> reader;
    if (path == QLatin1String("-")) {
        reader = std::make_unique<CsvReader>(in);
    } else {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return failure(err, kRun,
                           QStringLiteral("cannot read \"%1\": %2")
                               .arg(visible(path), visible(file.errorString())));
        reader = std::make_unique<CsvReader>(&file);
    }
    const std::optional<QStringList> header = reader->next();
    if (!header)
        return failure(err, kRun, QStringLiteral("the table has no header row"));
    QString error;
    // The header is matched with the calculator once for the whole table, and a header that is
    // refused is reported before any output starts.
    const std::optional<BatchRun> run = BatchRun::make(setup, *header, error);
    if (!run)
        return failure(err, kRun, visible(error));

    const bool jsonl = a.has("--jsonl");
    if (!jsonl)
        out << BatchCsvHeader(*run) << u'\n';
    Progress progress(err);
    qint64 rows = 0;
    qint64 failed = 0;
    while (const std::optional<QStringList> cells = reader->next()) {
        // Counted before the row is run, so the first row under the header is number 1.
        ++rows;
        BatchRow row = run->run(rows, *cells);
        // A fault in reading the record takes the place of the calculation's own error; it has to
        // be set before the row is counted and written.
        if (!reader->fault().isEmpty())
            row.error = reader->fault();
        failed += row.ok() ? 0 : 1;
        if (jsonl)
            out << QString::fromUtf8(BatchJsonLine(*run, row)) << u'\n';
        else
            out << BatchCsvRow(row) << u'\n';
        progress.rows(rows);
        // Standard output gone (a closed pipe, a full disk): nothing more
        // would reach anyone.
        if ((rows & 1023) == 0 && out.status() != QTextStream::Ok)
            break;
    }
    // Progress and the summary share err, so the progress line is blanked before the count is
    // printed.
    progress.end();
    if (failed > 0) {
        err << "run: " << failed << " of " << rows << (rows == 1 ? " row" : " rows") << " failed\n";
        return kExitFailure;
    }
    return 0;
}

// The syntax of the range is checked before the database is opened, but the name K after the
// calculator is read, since its labels and symbols are needed for that.
int cmdSweep(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {{"--vary", true},
                                                    {"--log", false},
                                                    {"--input", true},
                                                    {"--output-unit", true},
                                                    {"--double", false},
                                                    {"--classic", false},
                                                    Cli::kDatabaseOption});
    if (a.help) {
        out << sweepUsage();
        return 0;
    }
    auto usage = [&err](const QString &message) {
        return Cli::usageError(err, kSweep, kSweepSynopsis, message);
    };
    if (!a.error.isEmpty())
        return usage(a.error);
    const QStringList varies = a.values("--vary");
    if (varies.isEmpty())
        return usage(QStringLiteral("--vary K=FROM:TO:POINTS is needed"));
    if (varies.size() > 1)
        return usage(QStringLiteral("one input varies: --vary is given twice"));
    const QString &vary = varies.first();
    // The last = divides the key from the range, so a label may itself hold one: "a=b=1:10" varies
    // "a=b". With an empty key eq is 0, which leaves pieces empty, and the check below refuses it.
    const qsizetype eq = vary.lastIndexOf(u'=');
    const QStringList pieces = eq > 0 ? vary.mid(eq + 1).split(u':') : QStringList();
    const std::optional<Bound> from = pieces.size() >= 2 ? boundOf(pieces.at(0)) : std::nullopt;
    const std::optional<Bound> to = pieces.size() >= 2 ? boundOf(pieces.at(1)) : std::nullopt;
    // Two pieces mean the default number of points. With three, toInt sets the flag, and
    // "d=1:10:x" leaves it false.
    bool pointsRead = pieces.size() == 2;
    const int points =
        pieces.size() == 3 ? TrimBlanks(pieces.at(2)).toInt(&pointsRead) : kDefaultSweepPoints;
    if (!from || !to || !pointsRead || pieces.size() > 3)
        return usage(QStringLiteral("--vary needs K=FROM:TO:POINTS, not '%1'").arg(vary));
    // A unit on one bound is enough for both: "1 in:10" runs from 1 in to 10 in.
    if (!from->unit.isEmpty() && !to->unit.isEmpty() &&
        from->unit.compare(to->unit, Qt::CaseInsensitive) != 0)
        return usage(QStringLiteral("--vary: FROM and TO are in one unit, not %1 and %2")
                         .arg(from->unit, to->unit));
    const QString key = vary.left(eq);

    RunSetup setup;
    int status = 0;
    // Units are asked for even when no unit option is given, because a unit typed in --vary is
    // looked up in setup.units below. On failure the message is already on err and status holds
    // the exit status.
    const std::unique_ptr<Cli::Database> db =
        Cli::prepareRun(a, kSweep, kSweepSynopsis, true, setup, status, err);
    if (!db)
        return status;
    const CalculatorData &c = setup.calculator;
    const int noIn = c.noIn().value_or(0);
    QList<int> inputFields;
    for (int i = 0; i < noIn; ++i)
        inputFields.append(i);
    const QList<int> found = FieldsNamed(c.inLabels, c.inSymbols, inputFields, key);
    const QString id = a.positional.first();
    if (found.isEmpty())
        return usage(QStringLiteral("calculator %1 has no input '%2'").arg(id, key));
    if (found.size() > 1)
        return usage(QStringLiteral("'%1' names inputs %2 of calculator %3: give the number")
                         .arg(key, FieldNumbersText(found), id));
    SweepPlan sweep;
    // Fields count from 0 here, while the messages show them from 1.
    sweep.input = found.first();
    sweep.from = from->value;
    sweep.to = to->value;
    sweep.points = points;
    sweep.logarithmic = a.has("--log");
    if (const QString unit = from->unit.isEmpty() ? to->unit : from->unit; !unit.isEmpty()) {
        QString why;
        const std::optional<int> u = UnitTakenBy(setup.units.inputs[sweep.input], unit, why);
        if (!u)
            return Cli::failure(err, kSweep,
                                QStringLiteral("input %1, %2: %3")
                                    .arg(QString::number(sweep.input + 1),
                                         Cli::visible(CaptionsOf(c).inputs[sweep.input]),
                                         Cli::visible(why)));
        // Replaces the unit chosen for this input so far. It must be set before Sweep runs, as the
        // plan carries the bounds as bare numbers.
        setup.chosen.inputs[sweep.input] = *u;
    }
    if (const QString fault = SweepPlanFault(sweep, noIn); !fault.isEmpty())
        return usage(fault);

    QString error;
    const std::optional<SweepTable> table =
        Sweep(c, setup.typed, setup.units, setup.chosen, sweep, setup.arithmetic, error);
    if (!table)
        return Cli::failure(err, kSweep, Cli::visible(error));
    // Written before the failure count is looked at, so a sweep with some failed points still
    // gives its table.
    out << SweepCsv(*table);
    if (table->failedPoints > 0) {
        err << "sweep: an output failed at " << table->failedPoints << " of "
            << table->points.size() << " points\n";
        return Cli::kExitFailure;
    }
    return 0;
}
