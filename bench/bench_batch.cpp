// Tables of calculations: a million-row run of the stock circle (1102)
// through the CSV reader and BatchRun into a sink that drops the bytes, the
// rows made on the fly so that neither end holds the table, with the
// process's peak memory recorded; and a 10 000-point sweep of the stock
// calculator with the most outputs (1654, bolted joint: six) with its CSV.
// The stock library is opened read-only in place.

#include "core/batch.h"
#include "core/calculation.h"
#include "core/fieldunits.h"
#include "core/sweep.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "data/settings.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>

namespace {

// The header "Diameter (in)", then `rows` diameters, made as they are read.
class GeneratedTable : public QIODevice {
public:
    // The device opens itself, so a reader can be handed it at once.
    explicit GeneratedTable(qint64 rows) : m_rows(rows) { open(QIODevice::ReadOnly); }

protected:
    // Copies the current line in as many pieces as the caller's buffer needs: what does not fit
    // stays in m_pending for the next call, so at most one line of the table is held here.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 written = 0;
        while (written < maxSize) {
            if (m_pending.isEmpty()) {
                if (m_next > m_rows)
                    break;
                // Row 1 gives 0.75 and row 976 gives 244.5; row 977 starts again at 0.5, so no
                // diameter is zero or negative.
                m_pending = m_next == 0
                                ? QByteArray("Diameter (in)\r\n")
                                : QByteArray::number(0.5 + double(m_next % 977) * 0.25) + "\r\n";
                ++m_next;
            }
            const qint64 n = std::min<qint64>(maxSize - written, m_pending.size());
            std::memcpy(data + written, m_pending.constData(), size_t(n));
            m_pending.remove(0, n);
            written += n;
        }
        // A last, partly filled buffer is returned with its count; -1 follows on the next call,
        // when nothing is left.
        return written == 0 && m_next > m_rows ? -1 : written;
    }
    qint64 writeData(const char * /*data*/, qint64 /*size*/) override { return -1; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_pending.isEmpty() && m_next > m_rows; }

private:
    qint64 m_rows;
    qint64 m_next = 0; // 0: the header
    // The part of the current line not yet handed over.
    QByteArray m_pending;
};

// Takes every byte and keeps none.
class NullSink : public QIODevice {
public:
    NullSink() { open(QIODevice::WriteOnly); }
    qint64 bytes = 0;

protected:
    qint64 readData(char * /*data*/, qint64 /*maxSize*/) override { return -1; }
    // Reporting the full size tells the stream that the write succeeded.
    qint64 writeData(const char * /*data*/, qint64 size) override
    {
        bytes += size;
        return size;
    }
};

// The system keeps this as a high-water mark for the whole process: it never falls, even after
// memory is freed.
double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// `id` must name a calculator that ReadCalculator finds, because its result is dereferenced
// directly.
RunSetup stockSetup(const QString &id)
{
    RunSetup setup;
    setup.calculator = *ReadCalculator(id);
    setup.units = ReadCalculatorUnits(setup.calculator);
    setup.arithmetic = Arithmetic::Classic;
    return setup;
}

void BM_BatchRun(benchmark::State &state)
{
    const qint64 rows = state.range(0);
    const RunSetup setup = stockSetup(QStringLiteral("1102"));
    // Taken after the setup, so that the difference from the final peak is what the run itself
    // added.
    const double before = peakMemoryMiB();
    qint64 failed = 0;
    for (auto _ : state) {
        // A sequential device cannot be rewound, so each iteration makes its own.
        GeneratedTable table(rows);
        CsvReader reader(&table);
        QString error;
        // This first next() consumes the header, which leaves the loop below to start at row 1.
        const std::optional<BatchRun> run = BatchRun::make(setup, *reader.next(), error);
        if (!run) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        NullSink sink;
        QTextStream out(&sink);
        out << BatchCsvHeader(*run) << u'\n';
        qint64 number = 0;
        while (const std::optional<QStringList> cells = reader.next()) {
            const BatchRow row = run->run(++number, *cells);
            // A failed row does not stop the run; the count is checked after the loop.
            failed += row.ok() ? 0 : 1;
            out << BatchCsvRow(row) << u'\n';
        }
        // QTextStream buffers its text, so without this the last part would be missing from
        // sink.bytes.
        out.flush();
        if (number != rows) {
            state.SkipWithError("not every row was read");
            return;
        }
        benchmark::DoNotOptimize(sink.bytes);
    }
    if (failed > 0)
        state.SkipWithError("a row failed");
    // The rate counts the rows of each iteration: 1 000 000 rows in 2 s show as 500 000.
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak MiB"] = peakMemoryMiB();
    state.counters["peak MiB before"] = before;
}

void BM_Sweep(benchmark::State &state)
{
    const int points = int(state.range(0));
    RunSetup setup = stockSetup(QStringLiteral("1654"));
    // Index 2 is left out because the sweep below supplies it. The first std::pair fixes the
    // element type for the plain braces after it.
    for (const auto &[i, v] : {std::pair{0, "10"}, {1, "5"}, {3, "58"}, {4, "600"}})
        setup.typed[i] = QString::fromLatin1(v);
    const SweepPlan range{2, 0.05, 0.95, points, false};
    for (auto _ : state) {
        QString error;
        const std::optional<SweepTable> table = Sweep(setup.calculator, setup.typed, setup.units,
                                                      setup.chosen, range, setup.arithmetic, error);
        // Seven columns: the swept input and the six outputs.
        if (!table || table->headers.size() != 7) {
            state.SkipWithError("the sweep failed");
            return;
        }
        benchmark::DoNotOptimize(SweepCsv(*table).size());
    }
    state.counters["points/s"] =
        benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
    // As the mark covers the whole process, this includes the peak of a batch run made before it.
    state.counters["peak MiB"] = peakMemoryMiB();
}

// The fixed count keeps the library from repeating the million rows to find one of its own.
BENCHMARK(BM_BatchRun)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Sweep)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Connection connection;
    connection.open(QStringLiteral(RECKORA_STOCK_DB),
                    QString::fromLatin1(Settings::kDefaultDbPassword));
    gConnection = &connection;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared while `connection`, a local, still exists, so the global never points to a destroyed
    // object.
    gConnection = nullptr;
    return 0;
}
