// The calculator window's unit boxes: typing inputs and reading outputs in
// units other than the stored ones.

#include "app/mdimain.h"
#include "calcfixture.h"
#include "clirunner.h"
#include "core/unitnames.h"
#include "scriptedprompter.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace calcfx;

namespace {

// These ids are written out again where a test goes to the database or to remembered choices by
// hand: the SQL in choicesAreRememberedPerCalculator hides UID '105', which is this unit. Change
// an id here and there together.
const QString kInch = QStringLiteral("105");
const QString kMillimetre = QStringLiteral("106");
const QString kSquareInch = QStringLiteral("107");
const QString kSquareMillimetre = QStringLiteral("108");
const QString kKelvin = QStringLiteral("9304");
const QString kRadian = QStringLiteral("8801");

// Lengths and areas in three units each, the four temperature scales and
// a property of one unit; "Pipe" has a field of each kind, "Wide" eight
// inputs and eight outputs with a unit box each.
void addCalculators(TestDb &db)
{
    addUnits(db);
    // The third argument is how many of the unit make one stored unit, so an input is divided by
    // it and an output multiplied. With 39.3700787401575 inches to the metre, 3 in reaches a
    // formula as 0.0762 m.
    db.addUnit(kInch, QStringLiteral("in"), 39.3700787401575, QStringLiteral("1012"));
    db.addUnit(kMillimetre, QStringLiteral("mm"), 1000.0, QStringLiteral("1012"));
    db.addUnit(kSquareInch, QStringLiteral("in2"), 1550.0031000062, QStringLiteral("1013"));
    db.addUnit(kSquareMillimetre, QStringLiteral("mm2"), 1e6, QStringLiteral("1013"));
    // For temperatures the row carries only the size of the degree, 1.8 or 1.0. The zero point is
    // no argument here, yet 77 Fahrenheit has to become 298.15 Kelvin, so a factor alone does not
    // explain these conversions.
    db.addUnit(QStringLiteral("9301"), QStringLiteral("Fahrenheit"), 1.8, QStringLiteral("93"));
    db.addUnit(QStringLiteral("9302"), QStringLiteral("Celsius"), 1.0, QStringLiteral("93"));
    db.addUnit(QStringLiteral("9303"), QStringLiteral("Rankine"), 1.8, QStringLiteral("93"));
    db.addUnit(kKelvin, QStringLiteral("Kelvin"), 1.0, QStringLiteral("93"));
    // The radian is alone in its property, which gives the Angle field a unit but no choice of
    // units, and therefore no box.
    db.addUnit(kRadian, QStringLiteral("rad"), 1.0, QStringLiteral("88"));
    db.addGroup(QStringLiteral("10"), QStringLiteral("Pipes"));

    TestDb::Calculator pipe{
        QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Pipe"), {}, {}};
    // The position in the list ties a field to its formula name and its index in the window:
    // Diameter is Iput1 and field 0, Temperature is Iput2 and field 1. No formula uses Angle, so
    // its value never shows in an output.
    pipe.inputs = {{QStringLiteral("Diameter"), kMetre, {}, QStringLiteral("d")},
                   {QStringLiteral("Temperature"), kKelvin, {}},
                   {QStringLiteral("Count"), kNoUnit, {}},
                   {QStringLiteral("Angle"), kRadian, {}}};
    // Outputs start at field 8 however few inputs there are, so Area is field 8, Temperature out
    // field 9 and Doubled field 10. Temperature out passes Iput2 on unchanged, which means that a
    // difference between fields 1 and 9 comes from unit conversion alone.
    pipe.outputs = {{QStringLiteral("Area"), kSquareMetre, QStringLiteral("Iput1*Iput1")},
                    {QStringLiteral("Temperature out"), kKelvin, QStringLiteral("Iput2")},
                    {QStringLiteral("Doubled"), kNoUnit, QStringLiteral("Iput3*2")}};
    db.addCalculator(pipe);

    TestDb::Calculator wide{
        QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("Wide"), {}, {}};
    // One arg() call fills both places of %1, so for k = 3 the output is Iput3*Iput3. Filling all
    // kMaxInOut rows on both sides gives the layout test its widest and longest case.
    for (int k = 1; k <= kMaxInOut; ++k) {
        wide.inputs.append({QStringLiteral("Length number %1").arg(k), kMetre, {}});
        wide.outputs.append({QStringLiteral("Area number %1").arg(k), kSquareMetre,
                             QStringLiteral("Iput%1*Iput%1").arg(k)});
    }
    db.addCalculator(wide);
}

// Box k belongs to field k: inputs count from 0, outputs from kMaxInOut, the numbering that
// field() and caption() are called with too.
QComboBox *unitBox(QWidget &w, int k)
{
    return control<QComboBox>(w, QStringLiteral("cboUnits_%1").arg(k));
}

// Chooses `unit` in box k as a user would: the box takes the focus and the
// unit's name is typed into it.
void chooseUnit(QWidget &w, int k, const QString &unit)
{
    // Letters typed into the same box in quick succession make one search.
    static QComboBox *lastBox = nullptr;
    QComboBox *box = unitBox(w, k);
    // Without the pause, choosing in2 and then mm2 in the same box would search for "in2mm2". The
    // remembered pointer is only compared, never followed, so it may outlive the box of an earlier
    // test; a chance match costs one needless wait.
    if (box == lastBox)
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
    lastBox = box;
    box->setFocus();
    QTest::keyClicks(box, unit);
    // A mismatch here returns from this helper only. The test is marked as failed, but the lines
    // after the call still run, so later failures in the same test may just follow from this one.
    QCOMPARE(box->currentText(), unit);
}

// The texts come in the order of the box, so comparing the list checks the sorting as well as the
// contents.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Opened without text translation, so that the \r\r\n line ends can be compared byte for byte. A
// file that cannot be opened gives an empty array, which then fails the comparison with the
// expected text.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Checks that a unit chosen in a box changes how a number is read or shown, while formulas go on
// working in the stored units. Every test and every data row gets its own database and window from
// init(), with the Pipe calculator on screen and double arithmetic set. The tests then act as a
// user does, through chooseUnit, type and click, and read back the fields and captions. The order
// matters in them: a new input unit empties the outputs until the next calculation, while a new
// output unit converts the result already there.
class TestUnitBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // UnitNames is not part of the window and outlives the fixture. It is refilled with
        // kUnitNameCount empty entries before the window is built, so that no test starts with
        // names an earlier one left.
        UnitNames = QStringList(kUnitNameCount);
        m_fixture = std::make_unique<WindowFixture<frmMain>>(addCalculators);
        m_window = m_fixture->window.get();
        // The expected texts are those of double arithmetic, and the command line test passes
        // --double to match this setting.
        m_window->setArithmetic(Arithmetic::Double);
        QVERIFY(showWindow(*m_window));
        // Node keys are "b" plus the calculator's ID. The tests rely on Pipe being loaded here and
        // do not select it themselves.
        QVERIFY(clickNode(*m_window, QStringLiteral("b1")));
    }
    // Runs after a failed test too. It destroys the window m_window points to, so that pointer
    // must not be used again until init() has set it anew.
    void cleanup() { m_fixture.reset(); }

    void boxesWhereThereIsAChoice_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QStringList>("units"); // empty: no box
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("name");
        QTest::newRow("a length") << 0 << QStringList{"in", "m", "mm"} << "m"
                                  << "Unit of Diameter";
        QTest::newRow("a temperature")
            << 1 << QStringList{"Celsius", "Fahrenheit", "Kelvin", "Rankine"} << "Kelvin"
            << "Unit of Temperature";
        QTest::newRow("no unit") << 2 << QStringList{} << ""
                                 << "";
        QTest::newRow("a property of one unit") << 3 << QStringList{} << ""
                                                << "";
        QTest::newRow("an area output") << 8 << QStringList{"in2", "m2", "mm2"} << "m2"
                                        << "Unit of Area";
        QTest::newRow("an output without unit") << 10 << QStringList{} << ""
                                                << "";
    }
    void boxesWhereThereIsAChoice()
    {
        QFETCH(int, k);
        QFETCH(QStringList, units);
        QFETCH(QString, current);
        QFETCH(QString, name);
        QComboBox *box = unitBox(*m_window, k);
        // isHidden() speaks of the box itself. isVisible() would also be false for a box on a tab
        // page that is not in front, and inputs and outputs are on different pages.
        QCOMPARE(!box->isHidden(), !units.isEmpty());
        if (units.isEmpty())
            return;
        // The rows were added as Fahrenheit, Celsius, Rankine, Kelvin, but are expected
        // alphabetically, so the box must not simply follow the order of the table.
        QCOMPARE(itemsOf(box), units);
        QCOMPARE(box->currentText(), current);
        QCOMPARE(box->accessibleName(), name);
    }

    void anInputsUnitKeepsTheNumberAndStalesTheOutputs()
    {
        frmMain &w = *m_window;
        type(w, 0, QStringLiteral("3"));
        type(w, 1, QStringLiteral("300"));
        type(w, 2, QStringLiteral("2"));
        type(w, 3, QStringLiteral("1"));
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("9"));

        chooseUnit(w, 0, QStringLiteral("in"));
        QCOMPARE(field(w, 0)->text(), QStringLiteral("3"));
        QCOMPARE(caption(w, 0)->text(), QStringLiteral("Diameter (in)"));
        // The 3 stays but now means inches, so the old area of 9 m2 no longer belongs to it and
        // must go until Calculate is clicked.
        QVERIFY(field(w, 8)->text().isEmpty());
        click(w, QStringLiteral("cmdCalc"));
        // 3 in is 3 / 39.3700787401575 = 0.0762 m, and 0.0762 squared is 0.00580644, still shown
        // in m2 because the output's unit was not touched.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("0.00580644"));
        QVERIFY(m_fixture->prompter.messages.isEmpty());

        // 77 degrees Fahrenheit reach the formula as 298.15 K.
        chooseUnit(w, 1, QStringLiteral("Fahrenheit"));
        type(w, 1, QStringLiteral("77"));
        click(w, QStringLiteral("cmdCalc"));
        // (77 - 32) / 1.8 = 25, and 25 + 273.15 = 298.15. The output box still stands at Kelvin,
        // so the field shows what the formula received.
        QCOMPARE(field(w, 9)->text(), QStringLiteral("298.15"));
    }

    void anOutputsUnitReshowsTheResultWithoutCalculating()
    {
        frmMain &w = *m_window;
        chooseUnit(w, 0, QStringLiteral("in"));
        for (int k = 0; k < 4; ++k)
            type(w, k, QStringLiteral("3"));
        click(w, QStringLiteral("cmdCalc"));
        // A formula changed behind the window is not read: the result shown
        // is the one calculated.
        m_fixture->db.exec(QStringLiteral("update tbMain set Formula1 = 'Iput1*0' where ID = '1'"));

        chooseUnit(w, 8, QStringLiteral("in2"));
        // The result kept is 0.00580644 m2, and times 1550.0031 that is 9 in2. Had the changed
        // formula been read, this would be 0.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("9"));
        QCOMPARE(caption(w, 8)->text(), QStringLiteral("Area (in2)"));
        chooseUnit(w, 8, QStringLiteral("mm2"));
        // Converted from the stored result, not from the 9 shown before: 0.00580644 times 1e6 is
        // 5806.44.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("5806.44"));
        chooseUnit(w, 9, QStringLiteral("Celsius"));
        // The input was 3 Kelvin, and 3 - 273.15 = -270.15.
        QCOMPARE(field(w, 9)->text(), QStringLiteral("-270.15"));
        QCOMPARE(field(w, 0)->text(), QStringLiteral("3"));
    }

    // Save, Copy results and the printout give each value in the unit it
    // is shown in; the description keeps the stored units.
    void keptResultsCarryTheShownUnits()
    {
        frmMain &w = *m_window;
        ScriptedPrompter &prompter = m_fixture->prompter;
        chooseUnit(w, 0, QStringLiteral("in"));
        chooseUnit(w, 8, QStringLiteral("in2"));
        const QStringList typed{"3", "300", "2", "1"};
        for (int k = 0; k < typed.size(); ++k)
            type(w, k, typed.at(k));
        click(w, QStringLiteral("cmdCalc"));

        // The exact bytes count: most lines end in \r\r\n but the title in \r\n, each value is
        // followed by a space, and a field without unit keeps its empty brackets. Area is 9
        // because 3 in squared is read in in2.
        const QByteArray expected("Pipe\r\n\r\r\nInputs\r\n\r\r\nDiameter (in) = 3 \r\r\n"
                                  "Temperature (Kelvin) = 300 \r\r\nCount () = 2 \r\r\n"
                                  "Angle (rad) = 1 \r\r\n\r\r\nOutputs\r\n\r\r\n"
                                  "Area (in2) = 9 \r\r\nTemperature out (Kelvin) = 300 \r\r\n"
                                  "Doubled () = 4 \r\r\n");
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("results.txt"));
        prompter.savePaths = {saved};
        click(w, QStringLiteral("cmdSave"));
        QCOMPARE(readAll(saved), expected);

        click(w, QStringLiteral("cmdCopy"));
        // The expected text goes through the window's own clipboardText(), so this checks that the
        // clipboard and the saved file hold the same results, not how that function rewrites them.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 frmMain::clipboardText(QString::fromLatin1(expected)));

        prompter.printToPdf = dir.filePath(QStringLiteral("window.pdf"));
        click(w, QStringLiteral("cmdPrint"));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // The printed text is only checked where pdftotext is installed; elsewhere the test still
        // prints and requires that no message appears.
        if (!pdftotext.isEmpty()) {
            QProcess p;
            p.start(pdftotext, {prompter.printToPdf, QStringLiteral("-")});
            QVERIFY(p.waitForFinished(30000));
            // simplified() turns each run of spaces and line breaks into one space, so the match
            // does not depend on how the page is laid out.
            const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
            for (const char *shown : {"Diameter (in) = 3", "Area (in2) = 9"})
                QVERIFY2(text.contains(QLatin1String(shown)), qPrintable(text));
        }
        QVERIFY(prompter.messages.isEmpty());

        const std::optional<CalculatorDescription> d = DescribeCalculator(QStringLiteral("1"));
        QVERIFY(d);
        QVERIFY(d->text.contains(QStringLiteral("Input 1 :- Diameter (m)")));
    }

    // The same choices give the same texts in the window and on the
    // command line.
    void theWindowAndTheCommandLineAgree()
    {
        // 25.4 mm is one inch, so the area comes to about 1 in2, and 20 Celsius is 68 Fahrenheit.
        // Input and output units differ in both cases, so each value is converted on the way in
        // and on the way out.
        frmMain &w = *m_window;
        chooseUnit(w, 0, QStringLiteral("mm"));
        chooseUnit(w, 1, QStringLiteral("Celsius"));
        chooseUnit(w, 8, QStringLiteral("in2"));
        chooseUnit(w, 9, QStringLiteral("Fahrenheit"));
        const QStringList typed{"25.4", "20", "2", "1"};
        for (int k = 0; k < typed.size(); ++k)
            type(w, k, typed.at(k));
        click(w, QStringLiteral("cmdCalc"));
        QStringList shown;
        for (int k = 8; k < 11; ++k)
            shown.append(caption(w, k)->text() + QStringLiteral(" = ") + field(w, k)->text());

        // The two output units are given in both accepted ways, by title (Area) and by number.
        // Output 2 counts from one and is field 9 in the window. After the options come the
        // calculator's id and its four inputs in order, with the unit written behind the number.
        const CliRun run = runCliWith(
            {QStringLiteral("--database"), m_fixture->db.path(), QStringLiteral("run"),
             QStringLiteral("--double"), QStringLiteral("--output-unit"),
             QStringLiteral("Area=in2"), QStringLiteral("--output-unit"),
             QStringLiteral("2=Fahrenheit"), QStringLiteral("1"), QStringLiteral("25.4 mm"),
             QStringLiteral("20 Celsius"), QStringLiteral("2"), QStringLiteral("1")},
            m_fixture->db.password());
        // Compared before the output, so that a failed run reports its error text rather than just
        // missing lines.
        QCOMPARE(run.err, QString());
        QCOMPARE(lines(run.out), shown);
    }

    void choicesAreRememberedPerCalculator()
    {
        frmMain &w = *m_window;
        chooseUnit(w, 0, QStringLiteral("in"));
        chooseUnit(w, 9, QStringLiteral("Celsius"));
        QVERIFY(control<QPushButton>(w, QStringLiteral("cmdResetUnits"))->isEnabled());
        QVERIFY(clickNode(w, QStringLiteral("b2")));
        // Wide has a length in field 0 as well, but the inches chosen for Pipe must not carry over
        // to it.
        QCOMPARE(unitBox(w, 0)->currentText(), QStringLiteral("m"));
        QVERIFY(!control<QPushButton>(w, QStringLiteral("cmdResetUnits"))->isEnabled());
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        QCOMPARE(unitBox(w, 0)->currentText(), QStringLiteral("in"));
        QCOMPARE(unitBox(w, 9)->currentText(), QStringLiteral("Celsius"));
        QCOMPARE(caption(w, 0)->text(), QStringLiteral("Diameter (in)"));

        // What the frame keeps between runs: one unit id per field.
        const QHash<QString, QStringList> kept = w.chosenUnits();
        // Only a calculator with a changed unit has an entry: Wide was on screen too, yet its id
        // is not among the keys.
        QCOMPARE(kept.keys(), QStringList{QStringLiteral("1")});
        QCOMPARE(kept.value(QStringLiteral("1")).value(0), kInch);
        QCOMPARE(kept.value(QStringLiteral("1")).value(9), QStringLiteral("9302"));
        frmMain next;
        next.setChosenUnits(kept);
        QVERIFY(showWindow(next));
        QVERIFY(next.showCalculator(QStringLiteral("1")));
        QCOMPARE(unitBox(next, 0)->currentText(), QStringLiteral("in"));

        // A remembered unit that is gone from the list falls back to the stored one.
        m_fixture->db.exec(QStringLiteral("update tbUnits set DF = '1' where UID = '105'"));
        frmMain later;
        later.setChosenUnits(kept);
        QVERIFY(showWindow(later));
        QVERIFY(later.showCalculator(QStringLiteral("1")));
        QCOMPARE(unitBox(later, 0)->currentText(), QStringLiteral("m"));
        // The fallback is per field: losing the inch resets box 0 and leaves the Celsius choice of
        // box 9 standing.
        QCOMPARE(unitBox(later, 9)->currentText(), QStringLiteral("Celsius"));
    }

    void resetUnitsReturnsToTheStoredOnes_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("the button") << false;
        QTest::newRow("a box's context menu") << true;
    }
    void resetUnitsReturnsToTheStoredOnes()
    {
        QFETCH(bool, fromMenu);
        frmMain &w = *m_window;
        for (int k = 0; k < 4; ++k)
            type(w, k, QStringLiteral("3"));
        click(w, QStringLiteral("cmdCalc"));
        chooseUnit(w, 8, QStringLiteral("mm2"));
        // 3 m times 3 m is 9 m2, or 9000000 mm2, written out in full and not with an exponent.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("9000000"));
        if (fromMenu) {
            QAction *reset = nullptr;
            for (QAction *a : unitBox(w, 8)->actions())
                if (a->objectName() == QLatin1String("actResetUnits"))
                    reset = a;
            QVERIFY(reset);
            reset->trigger();
        } else {
            click(w, QStringLiteral("cmdResetUnits"));
        }
        // Only an output's unit changed: its result is shown again, stored.
        QCOMPARE(unitBox(w, 8)->currentText(), QStringLiteral("m2"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("9"));
        QCOMPARE(caption(w, 8)->text(), QStringLiteral("Area (m2)"));
        // Back at the stored units, the calculator has no entry at all, rather than a list of the
        // stored ids.
        QVERIFY(w.chosenUnits().isEmpty());
        QVERIFY(!control<QPushButton>(w, QStringLiteral("cmdResetUnits"))->isEnabled());
    }

    void tabLeadsFromAFieldToItsUnitBox()
    {
        frmMain &w = *m_window;
        field(w, 0)->setFocus();
        QStringList path;
        // The name is noted before Tab is pressed, so the path begins with the field focused
        // above, and the sixth press leads out of the inputs to the Calculate button. Count and
        // Angle have no box, so Tab goes straight on from them.
        for (int i = 0; i < 6; ++i) {
            path.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(path, (QStringList{"txtValues_0", "cboUnits_0", "txtValues_1", "cboUnits_1",
                                    "txtValues_2", "txtValues_3"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdCalc"));

        // Type-ahead: a unit's first letters choose it.
        QComboBox *box = unitBox(w, 1);
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("f"));
        QCOMPARE(box->currentText(), QStringLiteral("Fahrenheit"));
        QCOMPARE(caption(w, 1)->text(), QStringLiteral("Temperature (Fahrenheit)"));
        // Lets the earlier "f" lapse; typed at once, the next letters would extend the search to
        // "fra", which no unit begins with.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(box, QStringLiteral("ra"));
        QCOMPARE(box->currentText(), QStringLiteral("Rankine"));
    }

    // Eight inputs and eight outputs, every one with its unit box, in a
    // frame of 800 x 600: nothing hidden sideways, the rows scroll.
    void eightFieldsOfEachFitASmallFrame()
    {
        // Only the fixture's window goes, since the frame brings its own; the fixture itself stays
        // until cleanup(). m_window pointed to the destroyed window and is cleared with it.
        m_fixture->window.reset();
        m_window = nullptr;
        MDIMain frame;
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto *w = frame.child<frmMain>();
        QVERIFY(w);
        QVERIFY(w->showCalculator(QStringLiteral("2")));
        for (int tab = 0; tab < 2; ++tab) {
            tabs(*w)->setCurrentIndex(tab);
            // The page just brought to the front must be laid out before its scroll bars and box
            // positions are measured.
            QApplication::processEvents();
            auto *scroll = control<QScrollArea>(*w, QStringLiteral("scrValues_%1").arg(tab));
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
            for (int row = 0; row < kMaxInOut; ++row) {
                // Tab 0 holds the inputs and tab 1 the outputs, so with eight rows each, row 3 of
                // tab 1 is box 11. isVisible() holds for a row scrolled out of view too, which is
                // why rows below the edge pass.
                QComboBox *box = unitBox(*w, tab * kMaxInOut + row);
                QVERIFY(box->isVisible());
                // The box's right edge in the coordinates of the visible area. A hidden scroll bar
                // alone does not prove that nothing is cut off at the side, so every box is
                // measured.
                const int right = box->mapTo(scroll->viewport(), QPoint(box->width(), 0)).x();
                QVERIFY2(right <= scroll->viewport()->width(),
                         qPrintable(QStringLiteral("box %1 ends at %2 of %3")
                                        .arg(row)
                                        .arg(right)
                                        .arg(scroll->viewport()->width())));
            }
        }
    }

private:
    std::unique_ptr<WindowFixture<frmMain>> m_fixture;
    // Borrowed from m_fixture, which owns the window. It is valid from init() until the fixture or
    // its window is reset.
    frmMain *m_window = nullptr;
};

QTEST_MAIN(TestUnitBoxes)
#include "tst_unitboxes.moc"
