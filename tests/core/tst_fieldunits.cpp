// Typing inputs and reading outputs in units other than the stored ones:
// which units a field offers, and what the formulas get and the fields show.

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "core/unitnames.h"
#include "testdb.h"

#include <QtTest>

namespace {

using Inputs = std::array<QString, kMaxInOut>;

// One property of each kind a field can have: lengths (with a hidden unit,
// one of factor 0 and a shared list), an absolute temperature (with a unit
// that is no scale), a temperature difference, a one-unit property and no
// unit at all.
void addUnits(TestDb &db)
{
    // The ids and factors below are what the expected values in the tests rest on. A factor tells
    // how many of that unit make one base unit, so typed lengths are divided by it: 3 in /
    // 39.3700787401575 gives 0.0762 m. Changing a factor means recomputing the data rows that use
    // it.
    const QString length = QStringLiteral("1012");
    db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1.0, length);
    db.addUnit(QStringLiteral("102"), QStringLiteral("km"), 0.001, length);
    db.addUnit(QStringLiteral("103"), QStringLiteral("in"), 39.3700787401575, length);
    db.addUnit(QStringLiteral("104"), QStringLiteral("mm"), 1000.0, length);
    // The last argument marks the unit as hidden. Such a unit is missing from the lists of other
    // length fields, but a field stored in it still offers it, as the Height input shows.
    db.addUnit(QStringLiteral("105"), QStringLiteral("ft"), 3.28083989501312, length,
               QStringLiteral("1"));
    db.addUnit(QStringLiteral("106"), QStringLiteral("broken"), 0.0, length);
    // A row of a property that lists another's units.
    db.addUnit(QStringLiteral("107"), QStringLiteral("yd"), 1.09361329833771,
               QStringLiteral("1020"));
    // Factors alone cannot convert these, since the scales have different zero points: 77 / 1.8 is
    // about 42.8, while 77 F is 298.15 K. The expected values follow the scale formulas instead.
    const QString absolute = QStringLiteral("93");
    db.addUnit(QStringLiteral("9301"), QStringLiteral("Fahrenheit"), 1.8, absolute);
    db.addUnit(QStringLiteral("9302"), QStringLiteral("Celsius"), 1.0, absolute);
    db.addUnit(QStringLiteral("9303"), QStringLiteral("Rankine"), 1.8, absolute);
    db.addUnit(QStringLiteral("9304"), QStringLiteral("Kelvin"), 1.0, absolute);
    db.addUnit(QStringLiteral("9305"), QStringLiteral("Reaumur"), 0.8, absolute);
    // Kept apart from the absolute scales because a rise of 18 degF is 10 K, with no offset of 32
    // or 273.15 involved.
    const QString difference = QStringLiteral("1001");
    db.addUnit(QStringLiteral("100101"), QStringLiteral("K"), 1.0, difference);
    db.addUnit(QStringLiteral("100103"), QStringLiteral("degF"), 1.8, difference);
    db.addUnit(QStringLiteral("8801"), QStringLiteral("rad"), 1.0, QStringLiteral("88"));
}

// Inputs: length (m), temperature (Kelvin), difference (K), angle (rad),
// ratio (no unit), height (ft, hidden), span (yd); outputs echo the length,
// the temperature, the difference and the height.
void addCalculator(TestDb &db)
{
    db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
    TestDb::Calculator c{
        QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Fields"), {}, {}};
    // The position in this list is the index that the data rows pass as "input", so 0 is Length
    // and 6 is Span. New inputs belong at the end, and the count of 7 used in typedWith() and the
    // CheckInputsIn() calls must grow with them. Unit 9999 is never added to the database, which
    // is what leaves Ratio without a unit.
    c.inputs = {{QStringLiteral("Length"), QStringLiteral("101"), {}},
                {QStringLiteral("Temperature"), QStringLiteral("9304"), {}},
                {QStringLiteral("Rise"), QStringLiteral("100101"), {}},
                {QStringLiteral("Angle"), QStringLiteral("8801"), {}},
                {QStringLiteral("Ratio"), QStringLiteral("9999"), {}},
                {QStringLiteral("Height"), QStringLiteral("105"), {}},
                {QStringLiteral("Span"), QStringLiteral("107"), {}}};
    // The formulas count inputs from 1 while the tests index them from 0: Iput6 is the input at
    // index 5, Height, and it feeds the output at index 3.
    c.outputs = {
        {QStringLiteral("Length out"), QStringLiteral("101"), QStringLiteral("Iput1")},
        {QStringLiteral("Temperature out"), QStringLiteral("9304"), QStringLiteral("Iput2")},
        {QStringLiteral("Rise out"), QStringLiteral("100101"), QStringLiteral("Iput3")},
        {QStringLiteral("Height out"), QStringLiteral("105"), QStringLiteral("Iput6")}};
    db.addCalculator(c);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList namesOf(const FieldUnitList &list)
{
    QStringList names;
    for (const FieldUnit &u : list.units)
        names.append(u.name);
    return names;
}

// Every input typed as "1", but field `field` as `typed`.
Inputs typedWith(int field, const QString &typed)
{
    // Entries from index 7 on stay null strings, as the calculator has only seven inputs. The "1"
    // in the others is a valid number in each stored unit, so a refusal can only come from the
    // field under test.
    Inputs t;
    for (int i = 0; i < 7; ++i)
        t[i] = QStringLiteral("1");
    t[field] = typed;
    return t;
}

} // namespace

// Each data function fills a table whose rows the function of the same name runs one by one.
// init() and cleanup() surround each row, so no row sees a database or unit list changed by an
// earlier one.
class TestFieldUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // UnitNames is shared global state, so it is set back to empty entries before anything is
        // read.
        UnitNames = QStringList(kUnitNameCount);
        m_db = std::make_unique<TestDb>();
        // The rows must be in the database before ReadCalculator() runs, as it gets only an id and
        // finds the rest there. ReadCalculatorUnits() in turn needs the calculator that was read.
        addUnits(*m_db);
        addCalculator(*m_db);
        m_calculator = ReadCalculator(QStringLiteral("1"));
        // The lines below dereference the optional. QVERIFY returns from init() on failure, and
        // QtTest then skips the test function.
        QVERIFY(m_calculator);
        QCOMPARE(LoadDamage(*m_calculator), QString());
        m_units = ReadCalculatorUnits(*m_calculator);
    }
    // Destroys the database before the next init() builds another, so two never exist side by
    // side.
    void cleanup() { m_db.reset(); }

    void unitLists_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("choice");
        QTest::newRow("lengths, sorted; hidden and factorless units left out")
            << 0 << QStringList{"in", "km", "m", "mm"} << "m" << true;
        QTest::newRow("the four scales; a unit that is no scale left out")
            << 1 << QStringList{"Celsius", "Fahrenheit", "Kelvin", "Rankine"} << "Kelvin" << true;
        // The order ignores case: by character code "K" would come before "degF".
        QTest::newRow("a temperature difference") << 2 << QStringList{"degF", "K"} << "K" << true;
        QTest::newRow("one unit: no box") << 3 << QStringList{"rad"} << "rad" << false;
        QTest::newRow("no unit: no box") << 4 << QStringList{} << "" << false;
        // Compare with the first row, where ft is left out because the Length field is not stored
        // in it.
        QTest::newRow("a hidden stored unit stays the field's own")
            << 5 << QStringList{"ft", "in", "km", "m", "mm"} << "ft" << true;
        QTest::newRow("a shared list: the owner's units and the stored one")
            << 6 << QStringList{"in", "km", "m", "mm", "yd"} << "yd" << true;
    }
    void unitLists()
    {
        QFETCH(int, input);
        QFETCH(QStringList, names);
        QFETCH(QString, stored);
        QFETCH(bool, choice);
        const FieldUnitList &list = m_units.inputs.at(input);
        QCOMPARE(namesOf(list), names);
        // A negative index means that the field has no stored unit, as for Ratio. The null string
        // used then compares equal to the empty one in the row.
        QCOMPARE(list.stored >= 0 ? list.units.at(list.stored).name : QString(), stored);
        QCOMPARE(list.offersChoice(), choice);
        // Only the absolute scales count as a temperature. If the difference at index 2 did too,
        // its values would be converted with offsets.
        QCOMPARE(list.temperature, input == 1);
    }

    void unitNames_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // empty: none
        QTest::newRow("exact") << 0 << "mm"
                               << "mm";
        QTest::newRow("blanks around") << 0 << " in "
                                       << "in";
        QTest::newRow("another case, one match") << 0 << "KM"
                                                 << "km";
        QTest::newRow("not a unit of the field") << 0 << "Kelvin"
                                                 << "";
        QTest::newRow("empty") << 0 << ""
                               << "";
        QTest::newRow("a scale by its symbol") << 1 << "\u00b0F"
                                               << "Fahrenheit";
        QTest::newRow("a scale as deg and letter") << 1 << "degC"
                                                   << "Celsius";
        // The letter is matched without regard to case, as unit names are in the "KM" row.
        QTest::newRow("a scale's letter") << 1 << "k"
                                          << "Kelvin";
        QTest::newRow("not a scale's symbol") << 1 << "\u00b0X"
                                              << "";
        QTest::newRow("a difference's own unit named K") << 2 << "K"
                                                         << "K";
        QTest::newRow("symbols are the scales' only") << 2 << "\u00b0F"
                                                      << "";
    }
    void unitNames()
    {
        QFETCH(int, input);
        QFETCH(QString, name);
        QFETCH(QString, found);
        const FieldUnitList &list = m_units.inputs.at(input);
        // A negative index stands for no match, which the rows write as an empty name.
        const int index = list.indexNamed(name);
        QCOMPARE(index >= 0 ? list.units.at(index).name : QString(), found);
    }

    // What the formula gets from an input typed in another unit.
    void inputsConverted_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("arithmetic");
        QTest::addColumn<QString>("value"); // as the formula gets it; empty: refused
        // The enum travels through the table as an int and is cast back in the test function.
        const int classic = int(Arithmetic::Classic);
        const int wide = int(Arithmetic::Double);
        // The stored factor is itself rounded, so 3 / 39.3700787401575 falls a hair below 0.0762.
        // Fifteen significant digits bring back the clean number.
        QTest::newRow("inches to metres: 15 digits, not the factor's rounding")
            << 0 << "in"
            << "3" << wide << "0.0762";
        QTest::newRow("the same text in the classic arithmetic: its reading rounds it")
            << 0 << "in"
            << "3" << classic << "0.0762";
        // No arithmetic takes place here: the plus sign survives and only the leading zero is
        // added.
        QTest::newRow("the stored unit chosen: the value as typed") << 0 << "m"
                                                                    << "+.5" << classic << "+0.5";
        QTest::newRow("a number typed with an exponent") << 0 << "mm"
                                                         << "2.5E3" << wide << "2.5";
        // (77 - 32) / 1.8 + 273.15 = 298.15.
        QTest::newRow("Fahrenheit into Kelvin by the scale's formula") << 1 << "Fahrenheit"
                                                                       << "77" << wide << "298.15";
        QTest::newRow("Celsius into Kelvin") << 1 << "Celsius"
                                             << "-273.15" << wide << "0";
        // 18 / 1.8 = 10. The scale formula would give about 265.37 instead.
        QTest::newRow("a difference in degF converts by its factor only") << 2 << "degF"
                                                                          << "18" << wide << "10";
        // 1E36 fits a single, whose largest value is about 3.4E38, but 1E36 / 0.001 = 1E39 metres
        // does not. The range therefore has to be checked on the converted value, not on the typed
        // one.
        QTest::newRow("beyond single precision once converted: refused") << 0 << "km"
                                                                         << "1E36" << classic << "";
        QTest::newRow("the same in double precision")
            << 0 << "km"
            << "1E36" << wide << "1000000000000000000000000000000000000000";
        QTest::newRow("a refused text stays refused") << 0 << "in"
                                                      << "3 in" << wide << "";
    }
    void inputsConverted()
    {
        QFETCH(int, input);
        QFETCH(QString, unit);
        QFETCH(QString, typed);
        QFETCH(int, arithmetic);
        QFETCH(QString, value);
        UnitSelection chosen = storedUnits();
        chosen.inputs[input] = m_units.inputs.at(input).indexNamed(unit);
        // A unit name in a row that the field does not offer stops here, before a negative index
        // could be taken for a choice.
        QVERIFY(chosen.inputs[input] >= 0);
        // The check takes the typed texts and the chosen units together, and its values come out
        // in the stored units, ready for the formulas.
        const InputCheck check = CheckInputsIn(typedWith(input, typed), 7, m_units, chosen,
                                               static_cast<Arithmetic>(arithmetic));
        // An empty expectation stands for a refusal, so a refused input and an accepted one go
        // through the same comparison.
        QCOMPARE(check.ok() ? check.values[input] : QString(), value);
        // The field keeps what the user typed.
        QCOMPARE(check.fieldTexts[input], typed);
        if (!check.ok())
            QCOMPARE(check.refused, input);
    }

    // The whole way: typed in one unit, calculated, read in another.
    void calculatedAndShown_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("inputUnit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("outputUnit");
        QTest::addColumn<int>("arithmetic");
        QTest::addColumn<QString>("stored"); // the output in its stored unit
        QTest::addColumn<QString>("shown");  // in the output's chosen unit
        const int classic = int(Arithmetic::Classic);
        const int wide = int(Arithmetic::Double);
        QTest::newRow("77 F is 298.15 K, read back in Celsius")
            << 1 << "Fahrenheit"
            << "77" << 1 << "Celsius" << wide << "298.15"
            << "25";
        // 298.15 rounded to a single is 298.149993896484. Less 273.15 that is 24.999993896484, and
        // the nearest single to it is 24.999994277954. The rounding thus happens twice, once on
        // the result and once on the converted value.
        QTest::newRow("classic: the single result converted, shown as a single")
            << 1 << "Fahrenheit"
            << "77" << 1 << "Celsius" << classic << "298.149993896484"
            << "24.999994277954";
        // Going in divides by the factor and coming out multiplies by it, so the factor's own
        // rounding must not show up in the 3.
        QTest::newRow("the same unit in and out gives the typed number back")
            << 0 << "in"
            << "3" << 0 << "in" << wide << "0.0762"
            << "3";
        QTest::newRow("a difference read in degF") << 2 << "K"
                                                   << "10" << 2 << "degF" << wide << "10"
                                                   << "18";
        // The input is already in its stored unit and reaches the formula as 10. Only the output
        // is converted: 10 / 3.28083989501312 = 3.048.
        QTest::newRow("a hidden stored unit read in metres") << 5 << "ft"
                                                             << "10" << 3 << "m" << wide << "10"
                                                             << "3.048";
    }
    void calculatedAndShown()
    {
        QFETCH(int, input);
        QFETCH(QString, inputUnit);
        QFETCH(QString, typed);
        QFETCH(int, output);
        QFETCH(QString, outputUnit);
        QFETCH(int, arithmetic);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const auto a = static_cast<Arithmetic>(arithmetic);
        UnitSelection chosen = storedUnits();
        chosen.inputs[input] = m_units.inputs.at(input).indexNamed(inputUnit);
        chosen.outputs[output] = m_units.outputs.at(output).indexNamed(outputUnit);
        const InputCheck check = CheckInputsIn(typedWith(input, typed), 7, m_units, chosen, a);
        QVERIFY(check.ok());
        // Results come in the stored units whatever the user chose. The chosen output unit matters
        // only in OutputTextIn() below, so both texts are compared separately.
        const QList<OutputResult> results = CalculateResults(*m_calculator, check, a);
        QCOMPARE(results.at(output).text, stored);
        // OutputTextIn() gives no value when the converted number does not fit. The replacement
        // text turns that into a readable mismatch.
        QCOMPARE(
            OutputTextIn(results.at(output), m_units.outputs.at(output), chosen.outputs[output], a)
                .value_or(QStringLiteral("(none)")),
            shown);
    }

    void invalidResultsStayAsGiven()
    {
        // A stand-in for a failed formula is no value in any unit.
        const OutputResult failed{QStringLiteral("0"), 0, 1};
        // Were the 0 converted like a real result, the field would show -273.15 in Celsius.
        const FieldUnitList &kelvin = m_units.outputs.at(1);
        QCOMPARE(OutputTextIn(failed, kelvin, kelvin.indexNamed(QStringLiteral("Celsius"))),
                 QStringLiteral("0"));
        // A result too large for single precision in the chosen unit.
        const OutputResult large{QStringLiteral("3E+36"), 3e36, 0};
        // 3E36 m is 3E39 mm, past the single limit of about 3.4E38 though the result itself is
        // within it. The call without an arithmetic gives no text, while double precision has room
        // for the number.
        const FieldUnitList &metres = m_units.outputs.at(0);
        QVERIFY(!OutputTextIn(large, metres, metres.indexNamed(QStringLiteral("mm"))));
        QVERIFY(OutputTextIn(large, metres, metres.indexNamed(QStringLiteral("mm")),
                             Arithmetic::Double));
    }

    void captionsCarryTheShownUnit()
    {
        UnitSelection chosen = storedUnits();
        // With nothing chosen, the captions must equal those made without any unit selection.
        QCOMPARE(CaptionsIn(*m_calculator, m_units, chosen).inputs,
                 CaptionsOf(*m_calculator).inputs);
        chosen.inputs[1] = m_units.inputs.at(1).indexNamed(QStringLiteral("Fahrenheit"));
        chosen.outputs[0] = m_units.outputs.at(0).indexNamed(QStringLiteral("in"));
        const FieldCaptions captions = CaptionsIn(*m_calculator, m_units, chosen);
        // Input 0 was left alone and keeps its stored unit, although output 0, which echoes it,
        // now shows inches. Inputs and outputs are chosen independently.
        QCOMPARE(captions.inputs[0], QStringLiteral("Length (m)"));
        QCOMPARE(captions.inputs[1], QStringLiteral("Temperature (Fahrenheit)"));
        // A field without a unit keeps its empty brackets.
        QCOMPARE(captions.inputs[4], QStringLiteral("Ratio ()"));
        QCOMPARE(captions.outputs[0], QStringLiteral("Length out (in)"));
        // The calculator has four outputs, so index 5 lies past the last one and must have no
        // caption at all.
        QVERIFY(captions.outputs[5].isEmpty());
    }

private:
    // Owns the database for the length of one test row.
    std::unique_ptr<TestDb> m_db;
    // Filled by init(), which fails if the calculator cannot be read, so the test functions
    // dereference it without asking.
    std::optional<CalculatorData> m_calculator;
    // The unit lists per input and output, in the order of addCalculator(). The indexes in a
    // UnitSelection are positions in these lists and mean nothing for another field.
    CalculatorUnits m_units;
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFieldUnits)
#include "tst_fieldunits.moc"
