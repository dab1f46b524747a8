// Converting a value between two units, without any window: the texts the
// unit converter shows and the command line prints.

#include "core/conversion.h"
#include "data/modmain.h"
#include "testdb.h"

#include <QtTest>

#include <memory>

// Lets the enum be a test data column, for addColumn and QFETCH. It has to stand at global scope
// and before the first such use.
Q_DECLARE_METATYPE(ConversionOutcome)

namespace {

// The property the units are stored under, as text for the database. The requests in the factor
// tests pass the same id as the number 1012, so the two must be changed together.
const QString kLength = QStringLiteral("1012");

// The units of the factor cases: id, name, factor.
struct Unit {
    qint32 id;
    const char *name;
    double factor;
};
// A factor says how many of the unit make one m, so a value is multiplied by the target's factor
// and divided by the source's. The last four rows serve the edge cases: 1e39 fits a double but not
// a single, while 1e30 fits both.
constexpr Unit kUnits[] = {
    {1, "m", 1},       {2, "cm", 100},    {3, "yd-ish", 3},    {4, "zero", 0},
    {5, "huge", 1e30}, {6, "tiny", 1e-7}, {7, "beyond", 1e39},
};

void addUnits(TestDb &db)
{
    for (const Unit &u : kUnits)
        db.addUnit(QString::number(u.id), QLatin1String(u.name), u.factor, kLength);
}

// Builds a choice as if the unit had been picked from a list. An unknown name still gets an id,
// 999, so the request passes the check for a selected unit and fails only when the row is looked
// up.
UnitChoice unit(const QString &name)
{
    for (const Unit &u : kUnits)
        if (name == QLatin1String(u.name))
            return {u.id, name};
    return {999, name}; // no row has this id
}

// Ids 1 and 2 belong to m and cm in the test database. That does no harm, because temperatures go
// by name; were the factors used instead, 100 Celsius would come out as 10000 rather than 212.
ConversionRequest temperature(const QString &typed, const QString &from, const QString &to,
                              qint32 property = kTemperaturePropId)
{
    return {typed, property, UnitChoice{1, from}, UnitChoice{2, to}};
}

} // namespace

// Qt calls initTestCase once before the first test and cleanupTestCase once after the last. Rows
// that a test adds to the shared database stay there for the tests after it, so their ids must not
// clash with kUnits or with the unused 999.
class TestConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Conversions only read: one database serves the whole suite.
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        addUnits(*m_db);
    }
    void cleanupTestCase() { m_db.reset(); }

    void temperatures_data()
    {
        QTest::addColumn<qint32>("property");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shown");
        // Test data must be streamed with exactly the type of its column, so the ids are held as
        // qint32 here.
        const qint32 t = kTemperaturePropId;
        const qint32 abs = kAbsoluteTemperaturePropId;
        // 100 * 1.8 + 32 = 212.
        QTest::newRow("boiling point") << t << "100"
                                       << "Celsius"
                                       << "Fahrenheit"
                                       << "212";
        // 37 * 1.8 + 32 = 98.6. Any binary remainder lies beyond the 15 digits shown.
        QTest::newRow("body temperature, 15 digits") << t << "37"
                                                     << "Celsius"
                                                     << "Fahrenheit"
                                                     << "98.6";
        // The typed 0 is exact in single precision, so only the offset's own precision shows: a
        // single would give 273.149993896484.
        QTest::newRow("freezing point, absolute") << abs << "0"
                                                  << "Celsius"
                                                  << "Kelvin"
                                                  << "273.15";
        // 98.6 held in single precision is 98.5999984741211.
        QTest::newRow("value first held in single precision") << t << "98.6"
                                                              << "Fahrenheit"
                                                              << "Celsius"
                                                              << "36.9999991522895";
        // (100 - 32) / 1.8 = 37.777..., rounded at 15 significant digits.
        QTest::newRow("swapped boiling point") << t << "100"
                                               << "Fahrenheit"
                                               << "Celsius"
                                               << "37.7777777777778";
        // With the same relative scale on both sides, the text comes back untouched, blanks
        // included.
        QTest::newRow("same relative scale: typed text kept") << t << " 25 "
                                                              << "Celsius"
                                                              << "Celsius"
                                                              << " 25 ";
        QTest::newRow("Fahrenheit to itself: typed text kept") << t << " 25 "
                                                               << "Fahrenheit"
                                                               << "Fahrenheit"
                                                               << " 25 ";
        // Kelvin and Rankine to themselves lose the outer blanks, unlike Celsius and Fahrenheit.
        // The scale decides this, not the property: this row uses the relative temperature
        // property.
        QTest::newRow("same absolute scale: trimmed") << t << " 25 "
                                                      << "Kelvin"
                                                      << "Kelvin"
                                                      << "25";
        // The last zero of 2.50 survives, so the text is only trimmed, not read as a number and
        // written again.
        QTest::newRow("Rankine to itself: trimmed") << abs << " 2.50 "
                                                    << "Rankine"
                                                    << "Rankine"
                                                    << "2.50";
        // 0 K is -273.15 Celsius, and -273.15 * 1.8 + 32 = -459.67.
        QTest::newRow("absolute zero") << t << "0"
                                       << "Kelvin"
                                       << "Fahrenheit"
                                       << "-459.67";
        // Both scales start at absolute zero, so only the ratio 1.8 applies: 180 / 1.8 = 100.
        QTest::newRow("Rankine to Kelvin") << t << "180"
                                           << "Rankine"
                                           << "Kelvin"
                                           << "100";
        QTest::newRow("Kelvin to Rankine") << t << "1"
                                           << "Kelvin"
                                           << "Rankine"
                                           << "1.8";
        // -40 * 1.8 + 32 = -40: the equal number is calculated here, not the typed text passed
        // through.
        QTest::newRow("crossing point") << t << "-40"
                                        << "Celsius"
                                        << "Fahrenheit"
                                        << "-40";
        // 32 + 459.67 = 491.67.
        QTest::newRow("Fahrenheit to Rankine") << t << "32"
                                               << "Fahrenheit"
                                               << "Rankine"
                                               << "491.67";
        // Between different scales the text is read as a number, so the blanks and the exponent
        // vanish: 100 + 273.15.
        QTest::newRow("exponent and blanks typed") << t << " 1E2 "
                                                   << "Celsius"
                                                   << "Kelvin"
                                                   << "373.15";
    }
    void temperatures()
    {
        QFETCH(qint32, property);
        QFETCH(QString, typed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shown);
        const ConversionResult r = convertValue(temperature(typed, from, to, property));
        // Rows that keep the typed text also count as Converted; Unchanged is reserved for names
        // that are not recognised.
        QCOMPARE(r.outcome, ConversionOutcome::Converted);
        QCOMPARE(r.text, shown);
        QVERIFY(r.error.isEmpty());
    }

    void temperatureNamesMustMatchExactly_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("other case") << "celsius"
                                    << "Fahrenheit";
        // One unknown name is enough, and the target is matched as strictly as the source.
        QTest::newRow("trailing blank") << "Celsius"
                                        << "Kelvin ";
        // Equal names on both sides do not help: the typed text is kept only for a scale that is
        // known.
        QTest::newRow("other name") << "Centigrade"
                                    << "Centigrade";
    }
    void temperatureNamesMustMatchExactly()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const ConversionResult r = convertValue(temperature(QStringLiteral("10"), from, to));
        // There is neither a text nor an error, so a caller can recognise this case only by the
        // outcome.
        QCOMPARE(r.outcome, ConversionOutcome::Unchanged);
        QVERIFY(r.text.isEmpty());
        QVERIFY(r.error.isEmpty());
    }

    void temperatureNamesOnOtherPropertiesConvertByFactor()
    {
        // Only 92 and 93 go by names: elsewhere "Kelvin" is just a unit row.
        m_db->addUnit(QStringLiteral("20"), QStringLiteral("Celsius"), 1, QStringLiteral("1001"));
        // These rows stay in the shared database. Ids 20 and 21 and property 1001 keep them apart
        // from the units of the factor cases.
        m_db->addUnit(QStringLiteral("21"), QStringLiteral("Kelvin"), 1, QStringLiteral("1001"));
        const ConversionResult r =
            convertValue({QStringLiteral("10"), 1001, UnitChoice{20, QStringLiteral("Celsius")},
                          UnitChoice{21, QStringLiteral("Kelvin")}});
        // Both factors are 1, so 10 stays 10; the temperature rule would have given 283.15.
        QCOMPARE(r.text, QStringLiteral("10"));
    }

    void factors_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shown");
        // 5 * 100 / 1 = 500; the next row goes the other way, 5 * 1 / 100 = 0.05.
        QTest::newRow("m to cm") << "5"
                                 << "m"
                                 << "cm"
                                 << "500";
        QTest::newRow("cm to m") << "5"
                                 << "cm"
                                 << "m"
                                 << "0.05";
        QTest::newRow("six decimals") << "1"
                                      << "yd-ish"
                                      << "m"
                                      << "0.333333";
        // The result is 0.0000001, which vanishes at six decimals. It still counts as Converted,
        // not as a failure.
        QTest::newRow("tiny result rounds to 0") << "1"
                                                 << "m"
                                                 << "tiny"
                                                 << "0";
        // 0.49 of a millionth rounds down to 0. The same unit on both sides brings no shortcut
        // here: unlike a temperature, the value is calculated and rounded.
        QTest::newRow("below half a millionth") << "0.00000049"
                                                << "m"
                                                << "m"
                                                << "0";
        QTest::newRow("negative") << "-2.5"
                                  << "m"
                                  << "cm"
                                  << "-250";
        QTest::newRow("blanks around the value") << " 1000 "
                                                 << "m"
                                                 << "cm"
                                                 << "100000";
        // 1E6 * 100 is shown as 1E+08, while the 100000 of the row above is still written in full.
        QTest::newRow("large: exponent form") << "1E6"
                                              << "m"
                                              << "cm"
                                              << "1E+08";
        // Six decimals after the leading 1 make seven digits, and the last is rounded up from
        // 1.23456789.
        QTest::newRow("seven digits") << "1.23456789"
                                      << "m"
                                      << "m"
                                      << "1.234568";
        // 1E+30 is well below the single-precision limit of about 3.4E38, so neither the factor
        // nor the result is refused.
        QTest::newRow("huge factor within range") << "1"
                                                  << "m"
                                                  << "huge"
                                                  << "1E+30";
    }
    void factors()
    {
        QFETCH(QString, typed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shown);
        const ConversionResult r = convertValue({typed, 1012, unit(from), unit(to)});
        QCOMPARE(r.outcome, ConversionOutcome::Converted);
        QCOMPARE(r.text, shown);
    }

    void refusals_data()
    {
        QTest::addColumn<qint32>("property");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("hasFrom");
        QTest::addColumn<bool>("hasTo");
        QTest::addColumn<ConversionOutcome>("outcome");
        QTest::addColumn<QString>("message");
        const auto invalid = ConversionOutcome::InvalidInput;
        // Each refusal is tried on both paths, by factor and by temperature names, since the two
        // must refuse alike. The prefix in p keeps the row names distinct.
        for (qint32 property : {1012, kTemperaturePropId}) {
            const QByteArray p = property == 1012 ? "factor: " : "temperature: ";
            QTest::newRow(p + "empty")
                << property << "" << true << true << invalid << "Invalid Input";
            QTest::newRow(p + "blanks only")
                << property << "   " << true << true << invalid << "Invalid Input";
            QTest::newRow(p + "text")
                << property << "12a" << true << true << invalid << "Invalid Input";
            // Just above the largest single, about 3.403E38; the accepted side of the limit is
            // tested in largestSingleIsAccepted.
            QTest::newRow(p + "beyond single precision")
                << property << "3.5E38" << true << true << invalid << "Invalid Input";
            QTest::newRow(p + "beyond single precision, negative")
                << property << "-1E39" << true << true << invalid << "Invalid Input";
            // Calculate's input check: which of 2.5 and 25 is meant cannot be told.
            QTest::newRow(p + "decimal comma")
                << property << "2,5" << true << true << invalid << "Invalid Input";
            QTest::newRow(p + "thousands separator")
                << property << "1,000" << true << true << invalid << "Invalid Input";
            // Everything is wrong in this request, so the message shows the order of the checks:
            // value, then source unit, then target unit.
            QTest::newRow(p + "the value is checked first")
                << property << "x" << false << false << invalid << "Invalid Input";
            QTest::newRow(p + "no unit from")
                << property << "5" << false << true << ConversionOutcome::NoUnitFrom
                << "Select Unit From";
            // With both units missing, the source is reported first.
            QTest::newRow(p + "no unit from, none to either")
                << property << "5" << false << false << ConversionOutcome::NoUnitFrom
                << "Select Unit From";
            QTest::newRow(p + "no unit to") << property << "5" << true << false
                                            << ConversionOutcome::NoUnitTo << "Select Unit To";
        }
    }
    void refusals()
    {
        QFETCH(qint32, property);
        QFETCH(QString, typed);
        QFETCH(bool, hasFrom);
        QFETCH(bool, hasTo);
        QFETCH(ConversionOutcome, outcome);
        QFETCH(QString, message);
        // Both temperature units are Celsius, a pair that would return the typed text as it is.
        // "12a" must be refused all the same, so the check has to come before that shortcut.
        const bool temp = isTemperatureProperty(property);
        // The empty braces stand for units that have not been selected.
        ConversionRequest request{typed, property, {}, {}};
        if (hasFrom)
            request.from = temp ? UnitChoice{1, QStringLiteral("Celsius")} : unit("m");
        if (hasTo)
            request.to = temp ? UnitChoice{2, QStringLiteral("Celsius")} : unit("cm");
        // The check alone and the full conversion must give the same answer. The check's optional
        // is dereferenced untested, so a row belongs in this table only if its request is refused.
        for (const ConversionResult &r : {*checkConversion(request), convertValue(request)}) {
            QCOMPARE(r.outcome, outcome);
            QCOMPARE(r.error, message);
            QVERIFY(r.refused());
            QVERIFY(r.text.isEmpty());
        }
    }

    void largestSingleIsAccepted()
    {
        // Kelvin to Kelvin hands back the typed text, so only the input check can turn this value
        // down; 3.4E38 lies just below the single-precision limit.
        const ConversionRequest request = temperature(
            QStringLiteral("3.4E38"), QStringLiteral("Kelvin"), QStringLiteral("Kelvin"));
        // An empty result means the check found nothing to refuse.
        QVERIFY(!checkConversion(request));
        QCOMPARE(convertValue(request).text, QStringLiteral("3.4E38"));
    }

    void factorFailures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<ConversionOutcome>("outcome");
        QTest::addColumn<QString>("says");
        // For faults in the stored units. Every request below has a readable value and two
        // selected units, so it passes the input check and fails later.
        const auto fault = ConversionOutcome::DataFault;
        // The name in the message comes from the request, as no row exists to supply one.
        QTest::newRow("unit row missing, from") << "5"
                                                << "ghost"
                                                << "m" << fault << "\"ghost\" cannot be found";
        QTest::newRow("unit row missing, to") << "5"
                                              << "m"
                                              << "ghost" << fault << "\"ghost\" cannot be found";
        // The source's factor is the divisor, so a 0 here would mean dividing by zero.
        QTest::newRow("factor 0, from") << "5"
                                        << "zero"
                                        << "m" << fault << "\"zero\" has no usable factor";
        // Multiplying by 0 raises nothing: it would quietly show 0.
        QTest::newRow("factor 0, to") << "5"
                                      << "m"
                                      << "zero" << fault << "\"zero\" has no usable factor";
        // The stored 1e39 is a valid double, but factors must also fit a single.
        QTest::newRow("factor beyond single precision")
            << "5"
            << "beyond"
            << "m" << fault << "\"beyond\" in the database is too large";
        // 1E10 and 1e30 are each within range, but their product 1E40 is not. The data is in
        // order, hence OutOfRange and not DataFault.
        QTest::newRow("result beyond single precision")
            << "1E10"
            << "m"
            << "huge" << ConversionOutcome::OutOfRange << "too large to show";
    }
    void factorFailures()
    {
        QFETCH(QString, typed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(ConversionOutcome, outcome);
        QFETCH(QString, says);
        const ConversionResult r = convertValue({typed, 1012, unit(from), unit(to)});
        QCOMPARE(r.outcome, outcome);
        // Only a part of the message is compared; on a mismatch the whole of it is printed.
        QVERIFY2(r.error.contains(says), qPrintable(r.error));
        // These outcomes are told apart from the refusals above, where refused() holds.
        QVERIFY(r.failed());
        QVERIFY(r.text.isEmpty());
    }

    void anUnreadableDatabaseIsAFaultWithItsCause()
    {
        // A database of its own takes the damage, so the shared m_db keeps its units table.
        TestDb damaged; // in force while it lives
        addUnits(damaged);
        // Without the table the query itself fails, which must be reported differently from a unit
        // whose row is not found.
        damaged.exec(QStringLiteral("DROP TABLE tbUnits"));
        const ConversionResult r = convertValue({QStringLiteral("5"), 1012, unit("m"), unit("cm")});
        QCOMPARE(r.outcome, ConversionOutcome::DataFault);
        QVERIFY2(r.error.startsWith(QLatin1String("The units cannot be read from the database: ")),
                 qPrintable(r.error));
        // After the fixed opening comes the cause. Only the table's name is looked for, because
        // the wording around it belongs to the database.
        QVERIFY2(r.error.contains(QLatin1String("tbUnits")), qPrintable(r.error));
    }

private:
    // Held by pointer so that initTestCase and cleanupTestCase decide how long the database lives,
    // not the test object.
    std::unique_ptr<TestDb> m_db;
};

// No GUI application is created, only a QCoreApplication, which is enough because converting needs
// no window.
QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
