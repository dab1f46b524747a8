// How long reckora-cli import takes by the size of the file: 1 000 and
// 20 000 calculators in groups of 100 into a copy of the stock library,
// 400 copies of one title with --rename, and checking a 20 000-calculator
// file alone (one reading of it; the import reads it once more). Each run imports into a fresh
// copy, so every calculator is new; the copy is made outside the timing.

#include "core/exchange.h"
#include "data/connection.h"
#include "data/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString gFolder;

QString password()
{
    return QString::fromLatin1(Settings::kDefaultDbPassword);
}

// A file of `count` calculators, each with two inputs and an output in
// units the stock library has; `sameTitle` gives them all one title in one
// group, else each its own title, 100 to a group.
QByteArray importFile(int count, bool sameTitle)
{
    const QJsonObject metre{{"property", "Length"}, {"name", "m"}};
    const QJsonObject foot{{"property", "Length"}, {"name", "ft"}};
    QJsonArray calculators;
    for (int i = 0; i < count; ++i) {
        calculators.append(QJsonObject{
            {"title", sameTitle ? QStringLiteral("Load on a member")
                                : QStringLiteral("Load on member %1").arg(i)},
            {"group",
             sameTitle ? QStringLiteral("Imported") : QStringLiteral("Imported %1").arg(i / 100)},
            {"description", "Finds the load a member carries from its section and the "
                            "allowable stress."},
            {"inputs",
             QJsonArray{QJsonObject{{"label", "Section"}, {"symbol", "A"}, {"unit", metre}},
                        QJsonObject{{"label", "Stress"}, {"symbol", "S"}, {"unit", QJsonValue()}}}},
            {"outputs", QJsonArray{QJsonObject{{"label", "Load"},
                                               {"symbol", "P"},
                                               {"unit", foot},
                                               {"formula", "Iput1*Iput2"}}}}});
    }
    const QJsonObject file{
        {"format", "reckora-calculators"},
        {"version", 1},
        {"calculators", calculators},
        {"properties",
         QJsonArray{QJsonObject{
             {"name", "Length"},
             {"units", QJsonArray{QJsonObject{{"name", "m"}, {"factor", 1}},
                                  QJsonObject{{"name", "ft"}, {"factor", 1 / 0.3048}}}}}}}};
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

// Reads and imports `file` into a fresh copy of the stock library, timing
// only the import itself.
void importInto(benchmark::State &state, const QByteArray &file, Exchange::ImportOptions options,
                int expected)
{
    const QString path = QDir(gFolder).filePath(QStringLiteral("target.mdb"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(RECKORA_STOCK_DB), path)) {
            state.SkipWithError("cannot copy the stock library");
            return;
        }
        {
            Connection connection;
            connection.open(path, password());
            state.ResumeTiming();
            const Exchange::File data(file);
            const Exchange::ImportResult result =
                Exchange::importCalculators(connection, data, options);
            state.PauseTiming();
            if (!result.committed || result.calculators.size() != expected) {
                state.SkipWithError("the import did not store every calculator");
                return;
            }
        }
        state.ResumeTiming();
    }
    state.counters["calculators/s"] =
        benchmark::Counter(double(expected), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Import(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    importInto(state, importFile(count, false), {}, count);
}

void BM_ImportRename(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Exchange::ImportOptions options;
    options.rename = true;
    importInto(state, importFile(count, true), options, count);
}

void BM_ReadFile(benchmark::State &state)
{
    const QByteArray file = importFile(static_cast<int>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Exchange::File(file).calculatorCount());
    state.SetBytesProcessed(state.iterations() * file.size());
}

BENCHMARK(BM_Import)->Arg(1'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRename)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir temporary;
    gFolder = temporary.path();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
