// Parse and evaluate fresh formula strings: our evaluator against muparser
// on the same formulas. Our parser reads and computes in one pass; muparser
// compiles to byte code first, so each SetExpr + Eval below is one whole
// parse-and-evaluate, the same work as one ParseExpression.
//
//   reckora-bench                      all benchmarks
//   reckora-bench --benchmark_filter=Typical

#include "eval/expressionparser.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Formula {
    const char *ours;
    const char *muparser; // the same formula in muparser's function names
};

// Typical engineering formulas with the inputs already put in, 10 to 80
// characters. No chained powers and no sign before a power base: the two
// languages read those differently.
const Formula kFormulas[] = {
    {"3.14159*0.25^2/4*1.5", "3.14159*0.25^2/4*1.5"},
    {"SQR(2*9.81*12.5)", "sqrt(2*9.81*12.5)"},
    {"0.5*1.225*35^2*0.3*2.2", "0.5*1.225*35^2*0.3*2.2"},
    {"1000*9.81*2.5*(1-EXP(-0.35*4.2))", "1000*9.81*2.5*(1-exp(-0.35*4.2))"},
    {"8.314*298.15*LOG(101325/50000)", "8.314*298.15*ln(101325/50000)"},
    {"20*LOG10(2.5/0.001)", "20*log10(2.5/0.001)"},
    {"(1+0.05/12)^(12*30)", "(1+0.05/12)^(12*30)"},
    {"250000*0.004*(1+0.004)^360/((1+0.004)^360-1)",
     "250000*0.004*(1+0.004)^360/((1+0.004)^360-1)"},
    {"SIN(0.7)*COS(0.3)+COS(0.7)*SIN(0.3)", "sin(0.7)*cos(0.3)+cos(0.7)*sin(0.3)"},
    {"ATAN(3.5/12.25)*180/3.141592654", "atan(3.5/12.25)*180/3.141592654"},
    {"1.5*SQR(4.5^2+3.2^2)", "1.5*sqrt(4.5^2+3.2^2)"},
    {"2*3.141592654*SQR(0.35/9.81)+LOG10(12.5)", "2*3.141592654*sqrt(0.35/9.81)+log10(12.5)"},
    {"ABS(-12.5+3.75*2)/(0.85*1.2)", "abs(-12.5+3.75*2)/(0.85*1.2)"},
    {"0.023*(85000^0.8)*(4.5^0.4)*0.6/0.025", "0.023*(85000^0.8)*(4.5^0.4)*0.6/0.025"},
    {"101325*(1-2.25577*0.00001*1500)^5.25588", "101325*(1-2.25577*0.00001*1500)^5.25588"},
    {"5.67*0.00000001*0.9*(373.15^4-293.15^4)", "5.67*0.00000001*0.9*(373.15^4-293.15^4)"},
    {"(12.5*0.3^3)/(3*200000000000*0.000000085)", "(12.5*0.3^3)/(3*200000000000*0.000000085)"},
    {"TANH(2*3.141592654*1.2/15)*9.81*15/(2*3.141592654)",
     "tanh(2*3.141592654*1.2/15)*9.81*15/(2*3.141592654)"},
    {"EXP(-0.693/5730*2500)*100", "exp(-0.693/5730*2500)*100"},
    {"1/(1/4.7+1/10+1/22)+SQR(3)*230*16*0.85", "1/(1/4.7+1/10+1/22)+sqrt(3)*230*16*0.85"},
};
constexpr int kTypical = 11; // 40 characters

std::vector<QString> oursAll()
{
    std::vector<QString> v;
    for (const Formula &f : kFormulas)
        v.push_back(QString::fromLatin1(f.ours));
    return v;
}

std::vector<std::string> muparserAll()
{
    std::vector<std::string> v;
    for (const Formula &f : kFormulas)
        v.emplace_back(f.muparser);
    return v;
}

void perFormula(benchmark::State &state, std::size_t count)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    // Seconds per formula, shown with an SI prefix ("85n" is 85 ns).
    state.counters["per_formula"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Reckora_All(benchmark::State &state)
{
    const std::vector<QString> formulas = oursAll();
    clsExpressionParser parser;
    for (auto _ : state) {
        for (const QString &f : formulas)
            benchmark::DoNotOptimize(parser.ParseExpression(f));
    }
    perFormula(state, formulas.size());
}

// The same 20 formulas in the double arithmetic (the "Double precision"
// setting): the result of Evaluate is a double all the way.
void BM_ReckoraDouble_All(benchmark::State &state)
{
    const std::vector<QString> formulas = oursAll();
    clsExpressionParser parser({}, Arithmetic::Double);
    for (auto _ : state) {
        for (const QString &f : formulas)
            benchmark::DoNotOptimize(parser.Evaluate(f));
    }
    perFormula(state, formulas.size());
}

void BM_MuParser_All(benchmark::State &state)
{
    const std::vector<std::string> formulas = muparserAll();
    mu::Parser parser;
    for (auto _ : state) {
        for (const std::string &f : formulas) {
            parser.SetExpr(f);
            benchmark::DoNotOptimize(parser.Eval());
        }
    }
    perFormula(state, formulas.size());
}

void BM_Reckora_Typical40(benchmark::State &state)
{
    const QString formula = QString::fromLatin1(kFormulas[kTypical].ours);
    clsExpressionParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.ParseExpression(formula));
    perFormula(state, 1);
}

void BM_ReckoraDouble_Typical40(benchmark::State &state)
{
    const QString formula = QString::fromLatin1(kFormulas[kTypical].ours);
    clsExpressionParser parser({}, Arithmetic::Double);
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Evaluate(formula));
    perFormula(state, 1);
}

void BM_MuParser_Typical40(benchmark::State &state)
{
    const std::string formula = kFormulas[kTypical].muparser;
    mu::Parser parser;
    for (auto _ : state) {
        parser.SetExpr(formula);
        benchmark::DoNotOptimize(parser.Eval());
    }
    perFormula(state, 1);
}

// Refuses to time anything unless both evaluators agree on every formula
// (within what single precision allows) and ours reports nothing.
bool sameResults()
{
    int reports = 0;
    clsExpressionParser ours([&reports] { ++reports; });
    clsExpressionParser oursDouble([&reports] { ++reports; }, Arithmetic::Double);
    mu::Parser theirs;
    bool same = true;
    for (const Formula &f : kFormulas) {
        const double a = ours.ParseExpression(QString::fromLatin1(f.ours));
        const double d = oursDouble.Evaluate(QString::fromLatin1(f.ours));
        theirs.SetExpr(f.muparser);
        const double b = theirs.Eval();
        if (!(std::fabs(a - b) <= 1e-4 * std::fabs(b) + 1e-30)) {
            std::fprintf(stderr, "different: %s = %.9g, %s = %.9g\n", f.ours, a, f.muparser, b);
            same = false;
        }
        // In double precision the agreement is much closer (pi is still
        // the formulas' 3.141592654).
        if (!(std::fabs(d - b) <= 1e-8 * std::fabs(b) + 1e-30)) {
            std::fprintf(stderr, "different in double: %s = %.17g, %s = %.17g\n", f.ours, d,
                         f.muparser, b);
            same = false;
        }
    }
    if (reports != 0) {
        std::fprintf(stderr, "%d reports from the benchmark formulas\n", reports);
        same = false;
    }
    return same;
}

} // namespace

BENCHMARK(BM_Reckora_All);
BENCHMARK(BM_ReckoraDouble_All);
BENCHMARK(BM_MuParser_All);
BENCHMARK(BM_Reckora_Typical40);
BENCHMARK(BM_ReckoraDouble_Typical40);
BENCHMARK(BM_MuParser_Typical40);

int main(int argc, char **argv)
{
    static_assert(sizeof kFormulas / sizeof kFormulas[0] == 20);
    if (std::char_traits<char>::length(kFormulas[kTypical].ours) != 40) {
        std::fprintf(stderr, "the typical formula must have 40 characters\n");
        return 1;
    }
    if (!sameResults())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
