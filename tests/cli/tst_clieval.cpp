#include "cli/cli.h"

#include <QProcess>
#include <QTest>

namespace {

struct CliRun {
    int status = -1;
    QStringList out;
    QStringList err;
};

CliRun run(const QStringList &args)
{
    QString outText;
    QString errText;
    CliRun r;
    {
        QTextStream out(&outText);
        QTextStream err(&errText);
        r.status = runCli(args, out, err);
    }
    r.out = outText.split(u'\n');
    r.err = errText.split(u'\n');
    // Every line ends with "\n": drop the empty piece after the last one.
    if (r.out.last().isEmpty())
        r.out.removeLast();
    if (r.err.last().isEmpty())
        r.err.removeLast();
    return r;
}

} // namespace

class tst_CliEval : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eval_data();
    void eval();
    void usageWithoutFormula();
    void randomSequenceGoesOnWithinOneCall();
    void randomSequenceIsTheSameEachRun();
};

void tst_CliEval::eval_data()
{
    QTest::addColumn<QStringList>("formulas");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("reports");

    QTest::newRow("as Calculate shows")
        << QStringList{"10/3", "0.1+0.2", "2^3^2", "-2^2", "5"}
        << QStringList{"3.33333325386", "0.300000011921", "64", "4", "5"} << 0;
    QTest::newRow("reports go to err, results still printed")
        << QStringList{"5 6", "1/0+5", "2+3"} << QStringList{"0", "5", "5"} << 5;
    QTest::newRow("empty formula") << QStringList{""} << QStringList{"0"} << 1;
    QTest::newRow("functions") << QStringList{"SQR(16)", "fact(5)", "ASIN(1)"}
                               << QStringList{"4", "120", "0"} << 1;
    QTest::newRow("formula that looks like an option")
        << QStringList{"--2"} << QStringList{"-2"} << 1;
}

void tst_CliEval::eval()
{
    QFETCH(QStringList, formulas);
    QFETCH(QStringList, shown);
    QFETCH(int, reports);

    const CliRun r = run(QStringList{"eval"} + formulas);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, shown);
    QCOMPARE(r.err, QStringList(reports, QStringLiteral("Invalid Formula")));
}

void tst_CliEval::usageWithoutFormula()
{
    const CliRun r = run({"eval"});
    QCOMPARE(r.status, kExitUsage);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, QStringList{"Usage: reckora-cli eval FORMULA..."});
}

void tst_CliEval::randomSequenceGoesOnWithinOneCall()
{
    const CliRun r = run({"eval", "RND(1)", "RND(1)", "RND(1)"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.size(), 3);
    QVERIFY(r.out[0] != r.out[1] || r.out[1] != r.out[2]);
    for (const QString &line : r.out) {
        bool ok = false;
        const double v = line.toDouble(&ok);
        QVERIFY2(ok && v >= 0 && v < 1, qPrintable(line));
    }
}

void tst_CliEval::randomSequenceIsTheSameEachRun()
{
    auto runProgram = [] {
        QProcess p;
        p.start(QStringLiteral(RECKORA_CLI_PATH), {"eval", "RND(0)", "RND(0)", "RND(0)", "1/0"});
        p.waitForFinished(30000);
        return std::pair{p.readAllStandardOutput(), p.readAllStandardError()};
    };
    const auto first = runProgram();
    const auto second = runProgram();
    QCOMPARE(first.first.count('\n'), 4);
    QCOMPARE(first.first, second.first);
    QCOMPARE(first.second, QByteArray("Invalid Formula\n"));
}

QTEST_GUILESS_MAIN(tst_CliEval)
#include "tst_clieval.moc"
