/*
 * Checks the eval command: each formula, given as an argument or as a line of standard input,
 * yields one line of output, and its faults go to standard error under the number of that line.
 * The _data slots fill tables of arguments, input and expected text, and the slot of the same name
 * runs each row in this process through run() or runCliCapturing(). reports() builds the expected
 * error lines. The tests of a very long formula and of the repeated random sequence start the real
 * program instead, since they depend on a pipe or on a fresh process.
 */
#include "cli/cli.h"
#include "clirunner.h"

#include <QProcess>
#include <QTest>

namespace {

// A run's output, line by line.
struct CliLines {
    int status = -1;
    QStringList out;
    QStringList err;
};

// For tests that compare whole lists of results. A test that needs the text as printed, or just
// its start, calls runCliCapturing itself.
CliLines run(const QStringList &args, const QString &input = {})
{
    const CliRun r = runCliCapturing(args, input);
    return {r.status, lines(r.out), lines(r.err)};
}

// The reports expected on standard error, one per formula line given.
QStringList reports(std::initializer_list<int> lines)
{
    QStringList r;
    for (const int line : lines)
        r.append(QStringLiteral("Invalid Formula: line %1").arg(line));
    return r;
}

} // namespace

class tst_CliEval : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eval_data();
    void eval();
    void standardInput_data();
    void standardInput();
    void options_data();
    void options();
    void longFormulaOnStandardInput();
    void randomSequenceGoesOnWithinOneCall();
    void randomSequenceIsTheSameEachRun();
};

void tst_CliEval::eval_data()
{
    QTest::addColumn<QStringList>("formulas");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("reported");

    // The digits are those of single precision at 12 significant places. Powers group from the
    // left, (2^3)^2 = 64 and not 2^9 = 512, and a sign binds tighter than a power, so -2^2 is 4.
    QTest::newRow("as Calculate shows")
        << QStringList{"10/3", "0.1+0.2", "2^3^2", "-2^2", "5"}
        << QStringList{"3.33333325386", "0.300000011921", "64", "4", "5"} << QStringList{};
    // "5 6" is reported four times, each report on a line of its own.
    QTest::newRow("reports go to err with the line, results still printed")
        << QStringList{"5 6", "1/0+5", "2+3"} << QStringList{"0", "5", "5"}
        << reports({1, 1, 1, 1, 2});
    QTest::newRow("empty formula") << QStringList{""} << QStringList{"0"} << reports({1});
    QTest::newRow("functions") << QStringList{"SQR(16)", "fact(5)", "ASIN(1)"}
                               << QStringList{"4", "120", "0"} << reports({3});
    // Two dashes followed by a digit are not read as an option: the text is evaluated, with one
    // report.
    QTest::newRow("formula that looks like an option")
        << QStringList{"--2"} << QStringList{"-2"} << reports({1});
}

void tst_CliEval::eval()
{
    QFETCH(QStringList, formulas);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, reported);

    const CliLines r = run(QStringList{"eval"} + formulas);
    // Rows with reported formulas expect 0 as well: a faulty formula does not make the run fail.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, shown);
    QCOMPARE(r.err, reported);
}

void tst_CliEval::standardInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("no formula: one per line")
        << QStringList{} << "10/3\n2^3^2\n"
        << QStringList{"3.33333325386", "64"} << QStringList{};
    // The carriage return is not part of the formula, and the last line counts although no line
    // end follows it.
    QTest::newRow("CR LF line ends, no end at the last line")
        << QStringList{} << "1+1\r\n2*3\r\n4" << QStringList{"2", "6", "4"} << QStringList{};
    // An empty line is an empty formula, so results stay line for line.
    QTest::newRow("empty line") << QStringList{} << "1\n\n2\n"
                                << QStringList{"1", "0", "2"} << reports({2});
    // No line at all gives no result, unlike an empty line, which gives 0 and a report.
    QTest::newRow("nothing on stdin") << QStringList{} << "" << QStringList{} << QStringList{};
    // Arguments and lines read count together: the line of the results.
    QTest::newRow("dash among arguments, in order")
        << QStringList{"1", "-", "4/0"} << "2\n3\n"
        << QStringList{"1", "2", "3", "0"} << reports({4});
    // After -- a lone dash still stands for standard input; it does not become a formula.
    QTest::newRow("dash after --") << QStringList{"--", "-"} << "7\n"
                                   << QStringList{"7"} << QStringList{};
    // "5 6" is reported four times, as an argument would be.
    QTest::newRow("reports per line") << QStringList{} << "2+3\n1\n5 6\n"
                                      << QStringList{"5", "1", "0"} << reports({3, 3, 3, 3});
}

void tst_CliEval::standardInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, reported);

    const CliLines r = run(QStringList{"eval"} + args, input);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, shown);
    QCOMPARE(r.err, reported);
}

void tst_CliEval::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outStart"); // "" when nothing may be printed
    QTest::addColumn<QString>("errStart");

    QTest::newRow("-- then a formula with a sign") << QStringList{"--", "-2^2"} << 0 << "4\n"
                                                   << "";
    // The first -- ends the options. The second is then a formula, reported and printed as 0, and
    // the result of 1 follows.
    QTest::newRow("-- twice: the second is a formula")
        << QStringList{"--", "--", "1"} << 0 << "0\n1\n"
        << "Invalid Formula";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: reckora-cli eval"
                            << "";
    // Help wins even behind a formula: the output begins with the usage text, so no 2 was printed
    // before it.
    QTest::newRow("-h after formulas, nothing evaluated")
        << QStringList{"1+1", "-h"} << 0 << "Usage: reckora-cli eval"
        << "";
    QTest::newRow("--help after -- is a formula") << QStringList{"--", "--help"} << 0 << "0\n"
                                                  << "Invalid Formula";
    QTest::newRow("unknown long option") << QStringList{"--verbose", "1"} << kExitUsage << ""
                                         << "eval: unknown option --verbose";
    // The option is found before anything is evaluated, as the formula in front of it prints
    // nothing.
    QTest::newRow("unknown short option") << QStringList{"1", "-x"} << kExitUsage << ""
                                          << "eval: unknown option -x";
    // A dash followed by a function name is a sign, so this gives -2, while the -x of the row
    // above is taken for an option.
    QTest::newRow("a sign before a function is a formula") << QStringList{"-SQR(4)"} << 0 << "-2\n"
                                                           << "";
}

void tst_CliEval::options()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, outStart);
    QFETCH(QString, errStart);

    // Input that must stay unread.
    const CliRun r = runCliCapturing(QStringList{"eval"} + args, QStringLiteral("99\n"));
    QCOMPARE(r.status, status);
    // Every text starts with an empty string, so an empty expectation has to be tested as an empty
    // stream; otherwise unexpected output would pass.
    QVERIFY2(outStart.isEmpty() ? r.out.isEmpty() : r.out.startsWith(outStart), qPrintable(r.out));
    QVERIFY2(errStart.isEmpty() ? r.err.isEmpty() : r.err.startsWith(errStart), qPrintable(r.err));
    if (status == kExitUsage)
        QVERIFY(r.err.contains(QLatin1String("Usage: reckora-cli eval")));
}

// Longer than the kernel takes as one argument (128 KiB), so only standard
// input can bring it.
void tst_CliEval::longFormulaOnStandardInput()
{
    // 70000 times "1+" and a last "1" make 140001 bytes, above the 131072 of the check, and add up
    // to 70001.
    QByteArray formula;
    for (int i = 0; i < 70000; ++i)
        formula += "1+";
    formula += "1";
    QVERIFY(formula.size() > 128 * 1024);

    QProcess p;
    p.start(QStringLiteral(RECKORA_CLI_PATH), {"eval"});
    // The second formula shows that reading goes on correctly after the long line.
    p.write(formula + "\n2*3\n");
    // Ends the program's standard input; without it the program would go on waiting for lines.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), QByteArray("70001\n6\n"));
    QCOMPARE(p.readAllStandardError(), QByteArray());
}

void tst_CliEval::randomSequenceGoesOnWithinOneCall()
{
    const CliLines r = run({"eval", "RND(1)", "RND(1)", "RND(1)"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.size(), 3);
    // Two neighbours may be equal by chance, so the test fails only when all three numbers are the
    // same.
    QVERIFY(r.out[0] != r.out[1] || r.out[1] != r.out[2]);
    for (const QString &line : r.out) {
        bool ok = false;
        const double v = line.toDouble(&ok);
        QVERIFY2(ok && v >= 0 && v < 1, qPrintable(line));
    }
}

void tst_CliEval::randomSequenceIsTheSameEachRun()
{
    // Each call starts a new process, so the generator begins from its initial state; a second run
    // in this process could carry on the first one's sequence.
    auto runProgram = [] {
        QProcess p;
        p.start(QStringLiteral(RECKORA_CLI_PATH), {"eval", "RND(0)", "RND(0)", "RND(0)", "1/0"});
        p.waitForFinished(30000);
        return std::pair{p.readAllStandardOutput(), p.readAllStandardError()};
    };
    const auto first = runProgram();
    const auto second = runProgram();
    // Three random numbers and the 0 of 1/0 make four lines. The count also keeps two empty
    // outputs from passing as equal.
    QCOMPARE(first.first.count('\n'), 4);
    QCOMPARE(first.first, second.first);
    QCOMPARE(first.second, QByteArray("Invalid Formula: line 4\n"));
}

QTEST_GUILESS_MAIN(tst_CliEval)
#include "tst_clieval.moc"
