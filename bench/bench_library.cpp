// How long Reckora takes to open a library, show it and use it, by library
// size: the stock library beside generated ones that add 100 000, 300 000
// and 1 000 000 calculators in 1 000 groups to it. The generated files are written
// through the data layer, into a temporary folder, or once into the folder
// RECKORA_BENCH_LIBRARY_DIR names, where later runs find them again
// (`--libraries-only` makes them there and runs nothing: bench/scale.sh).
//
// BM_StartUp is the whole way to a usable frame (the file opened, the frame
// and the calculator window with its tree built while the password and the
// pages are checked, first paint), with each phase as a counter in
// milliseconds; the other benchmarks time one phase alone.
//
// With RECKORA_BENCH_SERVER naming the socket folder of a PostgreSQL server
// (bench/pgserver.sh run starts one), the same benchmarks run on the stock
// library and the one of 100 000 calculators copied there with
// `reckora-cli copy`, as BM_..._Server/stock and BM_..._Server/100k. Without
// one those rows are left out, and the run says so.

#include "app/mdimain.h"
#include "app/startup.h"
#include "calc/frmmain.h"
#include "core/calculatorsearch.h"
#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "data/settings.h"
#include "plot/frmplot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kLibraries = 4;
// The files, then the server's copies of the first kServerLibraries of
// them (gPaths[kLibraries + i] is the URI of file i's copy).
constexpr int kServerLibraries = 2;
QString gPaths[kLibraries + kServerLibraries];
const int kSizes[kLibraries] = {0, 100'000, 300'000, 1'000'000};
const char *const kNames[kLibraries + kServerLibraries] = {
    "stock", "100k", "300k", "1M", "stock server", "100k server",
};
constexpr int kGroups = 1000;
// The user's cache folder for this run (XDG_CACHE_HOME), where the page
// check remembers the files it found sound; never the user's own.
QString gCache;

QString password()
{
    return QString::fromLatin1(Settings::kDefaultDbPassword);
}

// A library of the stock calculators and `count` more in kGroups groups of
// their own, each with three
// inputs, two outputs and a description of a few hundred characters, stored
// the way the program stores calculators. Calculator i goes to group
// i % kGroups, so every group's rows are spread through the whole file, as
// in a library that grew over years rather than one group at a time.
void generateLibrary(const QString &path, int count)
{
    // On top of the stock library, as a user's library grows, so that its
    // units and calculators are there to convert and run.
    if (!QFile::copy(QStringLiteral(RECKORA_STOCK_DB), path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("cannot copy the stock library to " + path.toStdString());
    Connection connection;
    connection.open(path, password());
    const Catalog catalog(connection);
    const QString description =
        QStringLiteral("Finds the load a member carries from its section, its length and the "
                       "material's allowable stress. ")
            .repeated(4);
    Catalog::Batch batch(catalog);
    for (int g = 0; g < kGroups; ++g)
        catalog.insertGroup(QString::number(5000 + g),
                            QStringLiteral("Group %1 of structural formulas").arg(g, 4));
    CalculatorRow row;
    row.inputs = {{QStringLiteral("Section area"), QStringLiteral("A"), {}},
                  {QStringLiteral("Length of the member"), QStringLiteral("L"), {}},
                  {QStringLiteral("Allowable stress"), QStringLiteral("S"), {}}};
    row.outputs = {{QStringLiteral("Load"), QStringLiteral("P"), QStringLiteral("Iput1*Iput3")},
                   {QStringLiteral("Load per length"), QStringLiteral("W"),
                    QStringLiteral("Iput1*Iput3/Iput2")}};
    row.unitIdList = QStringLiteral("9999,9999,9999,9999,9999,");
    row.comments = description;
    for (int i = 0; i < count; ++i) {
        row.id = QString::number(100'000'000 + i);
        row.gid = QString::number(5000 + i % kGroups);
        row.title = QStringLiteral("Load on member %1 from section and stress").arg(i);
        catalog.insertCalculator(row);
    }
    batch.commit();
}

long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Runs the event loop until `w` has painted once (or 30 s have passed).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    bool painted = false;
    void wait()
    {
        QElapsedTimer t;
        t.start();
        while (!painted && t.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double msSince(QElapsedTimer &t)
{
    const double ms = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return ms;
}

// The program's own start-up, phase by phase, to the first paint of the
// calculator window: the file opened, the frame and tree built while the
// password and the pages are checked, the wait for those checks, the paint.
// With the second argument 1, every start is the file's first: the page
// check's memory is emptied before it, so every page is read; with 0 the
// file is known sound from an earlier start, as on every start but the first.
void startUp(benchmark::State &state, int library, int variant)
{
    const QString path = gPaths[library];
    const bool firstOpen = variant != 0;
    double open = 0, frame = 0, checks = 0, paint = 0, total = 0;
    long grown = 0;
    {
        Connection warm; // checks the file once, so that it is remembered
        warm.open(path, password());
    }
    for (auto _ : state) {
        if (firstOpen)
            QDir(gCache).removeRecursively();
        const long before = residentKiB();
        QElapsedTimer all;
        all.start();
        QElapsedTimer t;
        t.start();
        Session session;
        session.connection.beginOpen(path, password());
        open += msSince(t);
        session.frame = std::make_unique<MDIMain>();
        frame += msSince(t);
        session.connection.finishOpen();
        checks += msSince(t);
        QWidget *calc = session.frame->child(ChildKind::Calculators);
        PaintWatch watch(calc);
        session.frame->showMaximized();
        watch.wait();
        paint += msSince(t);
        total += double(all.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(all.nsecsElapsed()) / 1e9);
        if (!watch.painted)
            state.SkipWithError("the calculator window never painted");
        grown += residentKiB() - before;
    }
    using C = benchmark::Counter;
    state.counters["open_ms"] = C(open, C::kAvgIterations);
    state.counters["frame_tree_ms"] = C(frame, C::kAvgIterations);
    state.counters["checks_wait_ms"] = C(checks, C::kAvgIterations);
    state.counters["paint_ms"] = C(paint, C::kAvgIterations);
    state.counters["rss_growth_MiB"] = C(double(grown) / 1024, C::kAvgIterations);
    state.SetLabel(std::string(kNames[library]) + (firstOpen ? " first open" : ""));
}

// Opening the file alone: the digest and the page check, side by side (on
// a server: connecting, and finding the library there).
void passwordCheck(benchmark::State &state, int library)
{
    const QString path = gPaths[library];
    for (auto _ : state) {
        Connection c;
        c.open(path, password());
    }
    state.SetLabel(kNames[library]);
}

// The tree's first query: the visible groups.
void firstQuery(benchmark::State &state, int library)
{
    Connection c;
    c.open(gPaths[library], password());
    for (auto _ : state)
        benchmark::DoNotOptimize(Catalog(c).shownGroups());
    state.SetLabel(kNames[library]);
}

// The tree's reads without widgets, as the program makes them
// (Catalog::tree): every visible group with the id and title of each of its
// calculators; with the second argument, only as far as the calculator
// window reads at start.
void treeQueries(benchmark::State &state, int library, int variant)
{
    Connection c;
    c.open(gPaths[library], password());
    const bool readAhead = variant != 0;
    qint64 items = 0;
    for (auto _ : state) {
        const CatalogTree tree =
            Catalog(c).tree(readAhead ? frmMain::kReadAhead : Catalog::kReadAll);
        if (!tree.failure.isEmpty()) {
            state.SkipWithError(qPrintable(tree.failure));
            break;
        }
        for (const TreeGroup &g : tree.groups)
            items += g.calculators.size();
    }
    state.SetItemsProcessed(items);
    state.SetLabel(std::string(kNames[library]) + (readAhead ? " read-ahead" : " whole"));
}

// The calculator window as the frame makes it: its controls and its tree as
// read at start, without showing it.
void calculatorWindow(benchmark::State &state, int library)
{
    Connection c;
    c.open(gPaths[library], password());
    gConnection = &c;
    for (auto _ : state) {
        frmMain w;
        benchmark::DoNotOptimize(&w);
    }
    gConnection = nullptr;
    state.SetLabel(kNames[library]);
}

// The group with the most shown calculators, and the last calculator of
// the last group (in a generated library, a row near the end of the file).
struct Landmarks {
    QString largestGroup;
    qsizetype largestSize = 0;
    QString lastCalculator;
};

Landmarks landmarks(Connection &c)
{
    Landmarks l;
    const CatalogTree tree = Catalog(c).tree();
    for (const TreeGroup &g : tree.groups) {
        if (g.calculators.size() > l.largestSize) {
            l.largestGroup = g.id;
            l.largestSize = g.calculators.size();
        }
        if (!g.calculators.isEmpty())
            l.lastCalculator = g.calculators.last().id;
    }
    return l;
}

// Opening the largest group in the calculator window's tree, none of whose
// calculators were read at start: the read and the nodes made for them.
void expandLargestGroup(benchmark::State &state, int library)
{
    Connection c;
    c.open(gPaths[library], password());
    gConnection = &c;
    const Landmarks l = landmarks(c);
    frmMain::setReadAheadForTests(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<frmMain>();
        QTreeWidgetItem *group = nullptr;
        QTreeWidgetItem *root =
            w->findChild<QTreeWidget *>(QStringLiteral("tvwdb"))->topLevelItem(0);
        for (int i = 0; i < root->childCount() && !group; ++i)
            if (root->child(i)->data(0, frmMain::kKeyRole).toString() ==
                QStringLiteral("a") + l.largestGroup)
                group = root->child(i);
        state.ResumeTiming();
        group->setExpanded(true);
        benchmark::DoNotOptimize(group->childCount());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    frmMain::setReadAheadForTests(frmMain::kReadAhead);
    gConnection = nullptr;
    state.SetLabel(std::string(kNames[library]) + ", " + std::to_string(l.largestSize) +
                   " calculators");
}

// Loading a calculator asked for by id (as the one remembered from the last
// run is), from a group not read at start: its group read, its row read and
// its fields laid out.
void loadCalculator(benchmark::State &state, int library)
{
    Connection c;
    c.open(gPaths[library], password());
    gConnection = &c;
    const Landmarks l = landmarks(c);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<frmMain>();
        state.ResumeTiming();
        if (!w->showCalculator(l.lastCalculator))
            state.SkipWithError("the calculator was not found");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    gConnection = nullptr;
    state.SetLabel(kNames[library]);
}

// One press of Calculate on a loaded calculator, as the window runs it: the
// calculator's row read again, the typed inputs checked, every output
// evaluated and shown. In the stock library Area of a rectangle, in a
// generated one the last calculator of the last group.
void calculate(benchmark::State &state, int library)
{
    Connection c;
    c.open(gPaths[library], password());
    gConnection = &c;
    const bool stock = library == 0 || library == kLibraries;
    const QString id = stock ? QStringLiteral("1101") : landmarks(c).lastCalculator;
    {
        frmMain w;
        if (!w.showCalculator(id)) {
            state.SkipWithError("the calculator was not found");
        } else {
            const QStringList values{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
            for (int k = 0; k < values.size(); ++k)
                if (auto *field = w.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(k)))
                    field->setText(values.at(k));
            auto *calculate = w.findChild<QPushButton *>(QStringLiteral("cmdCalc"));
            auto *output = w.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(8));
            for (auto _ : state) {
                output->clear();
                calculate->click();
            }
            if (output->text().isEmpty())
                state.SkipWithError("Calculate showed no result");
        }
    }
    gConnection = nullptr;
    state.SetLabel(kNames[library]);
}

// Finding calculators by typed words (core/calculatorsearch.h), by variant:
// 0 the index read from the library (once, at the first search); 1 the
// first word typed, "pipe", searched through every calculator's text; 2 the
// next keystrokes, "pipe f" after "pipe", which search the matches of
// "pipe" only; 3 and 4 the same for a word every generated calculator holds
// ("member", then "member l"), where the matches are the whole library; 5
// and 6 the window's keystroke for variants 2 and 4, its tree of matches
// made and laid out included; 7 the window's first keystroke, "p", which
// reads the index and finds every generated calculator.
const char *const kSearchVariants[] = {
    "build",
    "pipe",
    "pipe f after pipe",
    "member",
    "member l after member",
    "window: pipe f after pipe",
    "window: member l after member",
    "window: first keystroke",
};

void search(benchmark::State &state, int library, int variant)
{
    Connection c;
    c.open(gPaths[library], password());
    std::string label = std::string(kNames[library]) + ", " + kSearchVariants[variant];
    if (variant == 0) {
        qsizetype bytes = 0;
        int calculators = 0;
        for (auto _ : state) {
            const CalculatorSearch index = CalculatorSearch::build(Catalog(c));
            bytes = index.textBytes();
            calculators = index.size();
        }
        state.counters["calculators"] = calculators;
        state.counters["text_MiB"] = double(bytes) / (1024 * 1024);
        state.SetLabel(label);
        return;
    }
    const bool dense = variant == 3 || variant == 4 || variant == 6;
    const QString first = dense ? QStringLiteral("member") : QStringLiteral("pipe");
    const QString next = first + (dense ? QStringLiteral(" l") : QStringLiteral(" f"));
    qsizetype found = 0;
    auto matchesShown = [](QTreeWidget *tree) {
        qsizetype shown = 0;
        QTreeWidgetItem *root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            shown += root->child(i)->childCount();
        return shown;
    };
    if (variant == 7) {
        gConnection = &c;
        for (auto _ : state) {
            state.PauseTiming();
            auto w = std::make_unique<frmMain>();
            auto *field = w->findChild<QLineEdit *>(QStringLiteral("txtSearch"));
            auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
            state.ResumeTiming();
            field->setText(QStringLiteral("p"));
            tree->doItemsLayout();
            state.PauseTiming();
            found = matchesShown(tree);
            w.reset();
            state.ResumeTiming();
        }
        gConnection = nullptr;
    } else if (variant == 5 || variant == 6) {
        gConnection = &c;
        {
            frmMain w;
            auto *field = w.findChild<QLineEdit *>(QStringLiteral("txtSearch"));
            auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
            field->setText(first); // the index is read here, untimed
            for (auto _ : state) {
                state.PauseTiming();
                field->setText(first);
                state.ResumeTiming();
                field->setText(next);
                // Laid out as it is painted next.
                tree->doItemsLayout();
            }
            found = matchesShown(tree);
        }
        gConnection = nullptr;
    } else {
        CalculatorSearch index = CalculatorSearch::build(Catalog(c));
        const bool refine = variant == 2 || variant == 4;
        for (auto _ : state) {
            state.PauseTiming();
            // The query before: none (the whole text is searched) or the
            // one this keystroke extends.
            (void)index.find(refine ? first : QString());
            state.ResumeTiming();
            found = index.find(refine ? next : first).size();
        }
    }
    state.counters["matches"] = double(found);
    state.SetLabel(label);
}

// The files' rows: the first argument is the library (0 the stock one, 1 to
// 3 the generated ones), the second, where there is one, the variant.
void BM_StartUp(benchmark::State &s)
{
    startUp(s, int(s.range(0)), int(s.range(1)));
}
void BM_PasswordCheck(benchmark::State &s)
{
    passwordCheck(s, int(s.range(0)));
}
void BM_FirstQuery(benchmark::State &s)
{
    firstQuery(s, int(s.range(0)));
}
void BM_TreeQueries(benchmark::State &s)
{
    treeQueries(s, int(s.range(0)), int(s.range(1)));
}
void BM_CalculatorWindow(benchmark::State &s)
{
    calculatorWindow(s, int(s.range(0)));
}
void BM_ExpandLargestGroup(benchmark::State &s)
{
    expandLargestGroup(s, int(s.range(0)));
}
void BM_LoadCalculator(benchmark::State &s)
{
    loadCalculator(s, int(s.range(0)));
}
// The plot window's Plot on the stock library: 10 000 points of Right
// triangle (four outputs) calculated, drawn and painted once, as the user
// first sees them.
void BM_PlotDraw(benchmark::State &state)
{
    Connection c;
    c.open(gPaths[0], password());
    gConnection = &c;
    {
        frmPlot w;
        w.resize(1000, 700);
        w.show();
        std::array<QString, kMaxInOut> typed;
        typed[0] = QStringLiteral("3");
        typed[1] = QStringLiteral("4");
        if (!w.setCalculator(QStringLiteral("1104"), typed, storedUnits(), Arithmetic::Classic))
            state.SkipWithError("Right triangle cannot be plotted");
        w.findChild<QLineEdit *>(QStringLiteral("txtPoints"))
            ->setText(QString::number(state.range(0)));
        auto *plot = w.findChild<QPushButton *>(QStringLiteral("cmdPlot"));
        for (auto _ : state) {
            plot->click();
            benchmark::DoNotOptimize(w.grab());
        }
    }
    gConnection = nullptr;
    state.SetLabel("stock, Right triangle");
}

void BM_Calculate(benchmark::State &s)
{
    calculate(s, int(s.range(0)));
}
void BM_Search(benchmark::State &s)
{
    search(s, int(s.range(0)), int(s.range(1)));
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->DenseRange(0, kLibraries - 1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StartUp)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_PasswordCheck)->Apply(sizes);
BENCHMARK(BM_FirstQuery)->Apply(sizes);
BENCHMARK(BM_TreeQueries)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculatorWindow)->Apply(sizes);
BENCHMARK(BM_ExpandLargestGroup)->Apply(sizes);
BENCHMARK(BM_LoadCalculator)->Apply(sizes);
BENCHMARK(BM_Calculate)->DenseRange(0, kLibraries - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotDraw)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 3}})->Unit(benchmark::kMillisecond);
// Each timed keystroke follows an untimed one that costs far more: a fixed
// count, or the run would take the time of millions of untimed ones.
BENCHMARK(BM_Search)
    ->ArgsProduct({{0, 1, 2, 3}, {2, 4}})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)
    ->ArgsProduct({{0, 1, 2, 3}, {5, 6}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)
    ->ArgsProduct({{0, 1, 2, 3}, {7}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same benchmarks on the server's copies, named by library:
// BM_StartUp_Server/stock, BM_TreeQueries_Server/100k/read-ahead. A server
// has no page check, so there is no first-open start-up.
void registerServerBenchmarks()
{
    for (int i = 0; i < kServerLibraries; ++i) {
        const int library = kLibraries + i;
        const auto name = [&](const char *benchmark, const char *variant = nullptr) {
            std::string n = std::string(benchmark) + "_Server/" + kNames[i];
            return variant ? n + "/" + variant : n;
        };
        const auto ms = benchmark::kMillisecond;
        benchmark::RegisterBenchmark(name("BM_StartUp").c_str(), startUp, library, 0)
            ->Unit(ms)
            ->UseManualTime();
        benchmark::RegisterBenchmark(name("BM_PasswordCheck").c_str(), passwordCheck, library)
            ->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_FirstQuery").c_str(), firstQuery, library)->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_TreeQueries", "whole").c_str(), treeQueries, library,
                                     0)
            ->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_TreeQueries", "read-ahead").c_str(), treeQueries,
                                     library, 1)
            ->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_CalculatorWindow").c_str(), calculatorWindow, library)
            ->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_ExpandLargestGroup").c_str(), expandLargestGroup,
                                     library)
            ->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_LoadCalculator").c_str(), loadCalculator, library)
            ->Unit(ms);
        benchmark::RegisterBenchmark(name("BM_Calculate").c_str(), calculate, library)
            ->Unit(benchmark::kMicrosecond);
        // Only the index's read differs on a server; the search is in memory.
        benchmark::RegisterBenchmark(name("BM_Search", "build").c_str(), search, library, 0)
            ->Unit(ms);
    }
}

// The socket folder of the benchmark's PostgreSQL server, empty without one.
QString gServerDir;

// A program of PostgreSQL's client tools: from PGBIN, Debian's PostgreSQL
// 15 folder, else the PATH.
QString postgresProgram(const QString &name)
{
    QStringList folders{QStringLiteral("/usr/lib/postgresql/15/bin")};
    if (!qEnvironmentVariableIsEmpty("PGBIN"))
        folders.prepend(qEnvironmentVariable("PGBIN"));
    const QString found = QStandardPaths::findExecutable(name, folders);
    return found.isEmpty() ? QStandardPaths::findExecutable(name) : found;
}

// Runs a program to its end: empty, or why it failed.
QString runProgram(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No unlock record of the user's is written for the copy.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted() || !p.waitForFinished(-1))
        return QStringLiteral("could not run %1: %2").arg(program, p.errorString());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 %2 failed: %3")
            .arg(program, arguments.join(u' '), QString::fromLocal8Bit(p.readAll()).trimmed());
    return {};
}

// Why `location` does not open as a library; empty when it does.
QString openFailure(const QString &location)
{
    try {
        Connection c;
        c.open(location, password());
        return {};
    } catch (const DbError &e) {
        return e.description();
    }
}

// The server's copies of the first kServerLibraries files, made with
// `reckora-cli copy` into databases of their own unless an earlier run on
// the same server left them whole. Empty when they are there; else why the
// server rows cannot run.
QString prepareServer()
{
    gServerDir = qEnvironmentVariable("RECKORA_BENCH_SERVER");
    if (gServerDir.isEmpty())
        return QStringLiteral("no server (RECKORA_BENCH_SERVER is not set; "
                              "bench/pgserver.sh run starts one)");
    const QString createdb = postgresProgram(QStringLiteral("createdb"));
    const QString dropdb = postgresProgram(QStringLiteral("dropdb"));
    const QString vacuumdb = postgresProgram(QStringLiteral("vacuumdb"));
    if (createdb.isEmpty() || dropdb.isEmpty() || vacuumdb.isEmpty())
        return QStringLiteral("createdb, dropdb and vacuumdb are missing "
                              "(apt install postgresql-client-15)");
    const QStringList server{QStringLiteral("-h"), gServerDir, QStringLiteral("-U"),
                             QStringLiteral("postgres")};
    for (int i = 0; i < kServerLibraries; ++i) {
        const QString database = QStringLiteral("reckora_bench_%1").arg(kNames[i]);
        const QString uri =
            QStringLiteral("postgresql:///%1?host=%2&user=postgres").arg(database, gServerDir);
        gPaths[kLibraries + i] = uri;
        if (openFailure(uri).isEmpty())
            continue;
        QElapsedTimer t;
        t.start();
        QString failure =
            runProgram(dropdb, server + QStringList{QStringLiteral("--if-exists"), database});
        if (failure.isEmpty())
            failure = runProgram(createdb, server + QStringList{database});
        if (failure.isEmpty())
            failure =
                runProgram(QStringLiteral(RECKORA_CLI), {QStringLiteral("copy"), gPaths[i], uri});
        // A fresh copy has no planner statistics until autovacuum comes by
        // (a minute or more later); timed as a library that has been in use.
        if (failure.isEmpty())
            failure =
                runProgram(vacuumdb, server + QStringList{QStringLiteral("--analyze-only"),
                                                          QStringLiteral("--quiet"), database});
        if (failure.isEmpty())
            failure = openFailure(uri);
        if (!failure.isEmpty())
            return failure;
        std::fprintf(stderr, "copied the %s library to the server in %lld ms\n", kNames[i],
                     t.elapsed());
    }
    return {};
}

// The offscreen platform says on every new window that it cannot pass size
// hints on; that says nothing about Reckora and buries the table.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    qt_message_output(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    // Ours, taken out before the benchmark library reads the rest.
    bool librariesOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--libraries-only") {
            librariesOnly = true;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // RECKORA_BENCH_LIBRARY_DIR keeps the generated files there, to open
    // them in the program itself and in later runs (a million calculators
    // take minutes to write); by default they go with the run.
    QTemporaryDir temporary;
    gCache = temporary.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(gCache));
    const QString folder = qEnvironmentVariable("RECKORA_BENCH_LIBRARY_DIR", temporary.path());
    const QDir dir(folder);
    QDir().mkpath(folder);
    gPaths[0] = dir.filePath(QStringLiteral("stock.mdb"));
    QFile::remove(gPaths[0]);
    if (!QFile::copy(QStringLiteral(RECKORA_STOCK_DB), gPaths[0])) {
        std::fprintf(stderr, "cannot copy the stock library %s\n", RECKORA_STOCK_DB);
        return 1;
    }
    QFile::setPermissions(gPaths[0], QFile::ReadOwner | QFile::WriteOwner);
    try {
        for (int i = 1; i < kLibraries; ++i) {
            gPaths[i] = dir.filePath(QStringLiteral("library-%1.mdb").arg(kSizes[i]));
            if (QFile::exists(gPaths[i]))
                continue;
            // Written under another name first, so that a run stopped
            // halfway leaves nothing a later run would take for whole.
            const QString partial = gPaths[i] + QStringLiteral(".partial");
            QFile::remove(partial);
            QElapsedTimer t;
            t.start();
            generateLibrary(partial, kSizes[i]);
            if (!QFile::rename(partial, gPaths[i]))
                throw std::runtime_error("cannot rename " + partial.toStdString());
            std::fprintf(stderr, "generated %d calculators in %lld ms\n", kSizes[i], t.elapsed());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot generate the libraries: %s\n", e.what());
        return 1;
    }
    const QString serverFailure = prepareServer();
    if (serverFailure.isEmpty()) {
        registerServerBenchmarks();
        benchmark::AddCustomContext("server", "PostgreSQL in " + gServerDir.toStdString());
    } else {
        std::fprintf(stderr, "the server rows are skipped: %s\n", qPrintable(serverFailure));
        benchmark::AddCustomContext("server", "skipped: " + serverFailure.toStdString());
        // A server that was asked for and could not be used fails the run.
        if (!gServerDir.isEmpty())
            return 1;
    }
    if (librariesOnly)
        return 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
