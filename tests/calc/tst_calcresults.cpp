// Keeping results: the saved text file and the printout of the window.

#include "calcfixture.h"
#include "scriptedprompter.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace calcfx;

namespace {

// A file that cannot be opened reads as empty, so comparing with expected bytes also fails when
// nothing was saved.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns nothing because QVERIFY can only be used in a void function. A failed open marks the
// test as failed but leaves just this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A group with the Area calculator of one input and one output, and a
// second calculator of two inputs and two outputs.
void addCalculators(TestDb &db)
{
    // The units come first because the calculators below refer to them by id.
    addUnits(db);
    db.addGroup(QStringLiteral("10"), QStringLiteral("Geometry"));
    // In the tree the group has the key "a10" and the two calculators "b1" and "b2"; the tests
    // pick nodes by these keys.
    TestDb::Calculator area{
        QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Area"), {}, {}};
    area.inputs = {{QStringLiteral("Length"), kMetre, {}}};
    area.outputs = {{QStringLiteral("Area"), kSquareMetre, QStringLiteral("Iput1*Iput1")}};
    db.addCalculator(area);
    TestDb::Calculator box{
        QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("Rate"), {}, {}};
    // Formulas name the inputs by position: Distance is Iput1 and Count is Iput2. Count has no
    // unit, so it is written with empty brackets, as "Count ()".
    box.inputs = {{QStringLiteral("Distance"), kMetre, {}}, {QStringLiteral("Count"), kNoUnit, {}}};
    box.outputs = {{QStringLiteral("Per item"), kMetre, QStringLiteral("Iput1/Iput2")},
                   {QStringLiteral("Time"), kSecond, QStringLiteral("Iput2*2")}};
    db.addCalculator(box);
}

// Loads calculator `key`, types the inputs and calculates.
bool calculated(frmMain &w, const QString &key, const QStringList &inputs)
{
    if (!clickNode(w, key))
        return false;
    for (int i = 0; i < inputs.size(); ++i)
        type(w, i, inputs.at(i));
    click(w, QStringLiteral("cmdCalc"));
    return true;
}

} // namespace

// Tests of save, copy and print in the calculator window. Each runs on a fixture of its own, so
// the name chosen last and the messages kept by the prompter start afresh.
class TestCalcResults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The fixture owns the database, the prompter and the window. The two plain pointers set
        // below are shortcuts into it and hold only until cleanup().
        m_fixture = std::make_unique<WindowFixture<frmMain>>(addCalculators);
        m_prompter = &m_fixture->prompter;
        m_window = m_fixture->window.get();
        QVERIFY(showWindow(*m_window));
    }
    // Qt Test calls this after a failed test too, so the next init() does not meet an old window.
    void cleanup() { m_fixture.reset(); }

    void saveWritesTheResultsFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QByteArray>("expected");
        // The line ends are part of what is tested: headings end in CR LF, while blank lines and
        // value lines end in CR CR LF, and a value is followed by a space. The bytes are spelled
        // out because a text viewer would hide the difference.
        QTest::newRow("one input, one output")
            << "b1" << QStringList{"5"}
            << QByteArray(
                   "Area\r\n\r\r\nInputs\r\n\r\r\nLength (m) = 5 \r\r\n\r\r\nOutputs\r\n\r\r\n"
                   "Area (m2) = 25 \r\r\n");
        // The inputs keep the form typed: "1e3" is not turned into 1000, and the space before the
        // 3 makes two after the equals sign. The output 1000/3 shows as 333.333343505859, the
        // nearest single precision value to 15 digits. Time is 3*2 = 6.
        QTest::newRow("inputs as typed, outputs as shown, no unit in ()")
            << "b2" << QStringList{"1e3", " 3"}
            << QByteArray("Rate\r\n\r\r\nInputs\r\n\r\r\nDistance (m) = 1e3 \r\r\nCount () =  3 "
                          "\r\r\n\r\r\nOutputs\r\n\r\r\nPer item (m) = 333.333343505859 \r\r\n"
                          "Time (s) = 6 \r\r\n");
    }
    void saveWritesTheResultsFile()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, inputs);
        QFETCH(QByteArray, expected);
        frmMain &w = *m_window;
        QVERIFY(calculated(w, key, inputs));
        // Counted after the calculation, so that the check below concerns only what the save
        // itself says.
        const int reports = int(m_prompter->messages.size());

        QTemporaryDir dir;
        // A name typed without extension is saved as a .txt file.
        m_prompter->savePaths = {dir.filePath(QStringLiteral("results"))};
        click(w, QStringLiteral("cmdSave"));
        QCOMPARE(m_prompter->messages.size(), reports);
        QCOMPARE(m_prompter->saveRequests.size(), 1);
        // A copy, not a reference, since the second save below adds to the list this comes from.
        const SaveFileRequest request = m_prompter->saveRequests.first();
        QCOMPARE(request.filter, QStringLiteral("text file (*.txt)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        QVERIFY(request.proposedName.isEmpty());
        // The first dialog opens in the user's documents, not the program's folder.
        QCOMPARE(request.folder,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        const QString saved = dir.filePath(QStringLiteral("results.txt"));
        QCOMPARE(readAll(saved), expected);

        // The next save offers the name chosen last and overwrites it silently.
        type(w, 0, QStringLiteral("6"));
        // Typing has cleared the old results, so without a new calculation the save would be
        // refused.
        click(w, QStringLiteral("cmdCalc"));
        m_prompter->savePaths = {saved};
        click(w, QStringLiteral("cmdSave"));
        // The proposed name is the full path of the last save, and the dialog's folder is the one
        // that holds it.
        QCOMPARE(m_prompter->saveRequests.last().proposedName, saved);
        QCOMPARE(m_prompter->saveRequests.last().folder, dir.path());
        // Finds the line of the input, Length (m) = 6; the output is 36 and does not match. The
        // file therefore holds the new calculation.
        QVERIFY(readAll(saved).contains(" = 6 \r\r\n"));
    }

    // The results after an input was changed are not results of it.
    void staleResultsAreNotSaved()
    {
        frmMain &w = *m_window;
        QVERIFY(calculated(w, QStringLiteral("b1"), {QStringLiteral("5")}));
        // Field 8 is the first output: the outputs follow the places kept for inputs, however many
        // the calculator uses.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("25"));
        type(w, 0, QStringLiteral("6"));
        // The output is emptied by the typing itself, before any click on Calculate.
        QVERIFY(field(w, 8)->text().isEmpty());
        QTemporaryDir dir;
        // A path is ready although none should be asked for. The empty list of requests then shows
        // that the refusal comes before the dialog.
        m_prompter->savePaths = {dir.filePath(QStringLiteral("stale.txt"))};
        click(w, QStringLiteral("cmdSave"));
        QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("Cannot save empty values")});
        QVERIFY(m_prompter->saveRequests.isEmpty());
    }

    void copyPutsTheSavedTextOnTheClipboard()
    {
        frmMain &w = *m_window;
        QVERIFY(calculated(w, QStringLiteral("b1"), {QStringLiteral("5")}));
        // Emptied first, so the text checked below can only come from this click.
        QGuiApplication::clipboard()->clear();
        click(w, QStringLiteral("cmdCopy"));
        // The same lines as the saved file, but with each line end a plain LF.
        const QString expected =
            QStringLiteral("Area\n\nInputs\n\nLength (m) = 5 \n\nOutputs\n\nArea (m2) = 25 \n");
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        // The same from the keyboard, wherever the focus is in the window.
        QGuiApplication::clipboard()->clear();
        // The focus is put in a line edit, which has copy keys of its own, to show that the
        // window's shortcut still gets through.
        field(w, 0)->setFocus();
        QTest::keyClick(field(w, 0), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QVERIFY(m_prompter->messages.isEmpty());

        // Nothing whole to copy: said, and the clipboard untouched.
        type(w, 0, QStringLiteral("6"));
        // A known text on the clipboard tells an untouched clipboard from one that was cleared.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        click(w, QStringLiteral("cmdCopy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("Cannot save empty values")});
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("calculate");
        QTest::addColumn<QString>("message"); // empty: nothing said
        // With the root or a group selected there is no calculation to save, so the click does
        // nothing and says nothing.
        QTest::newRow("root selected") << "ALL" << QStringList{} << false << "";
        QTest::newRow("group selected") << "a10" << QStringList{} << false << "";
        // In the rows with false, Calculate is not clicked, so the outputs are still empty when
        // Save is.
        QTest::newRow("before Calculate: empty outputs")
            << "b1" << QStringList{"5"} << false << "Cannot save empty values";
        QTest::newRow("an input that is no number")
            << "b2" << QStringList{"5", "abc"} << false << "Cannot save empty values";
        QTest::newRow("an output cleared by hand")
            << "b1" << QStringList{"5"} << true << "Cannot save empty values";
    }
    void saveRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, inputs);
        QFETCH(bool, calculate);
        QFETCH(QString, message);
        frmMain &w = *m_window;
        QVERIFY(clickNode(w, key));
        for (int i = 0; i < inputs.size(); ++i)
            type(w, i, inputs.at(i));
        // The results have to be there first: the row is about a whole calculation from which the
        // user then deletes the output in field 8.
        if (calculate) {
            click(w, QStringLiteral("cmdCalc"));
            type(w, 8, QString());
        }
        QTemporaryDir dir;
        m_prompter->savePaths = {dir.filePath(QStringLiteral("never.txt"))};
        click(w, QStringLiteral("cmdSave"));
        QVERIFY(m_prompter->saveRequests.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.txt"))));
        // Rows without a message end here, since texts() below expects exactly one.
        if (message.isEmpty()) {
            QVERIFY(m_prompter->messages.isEmpty());
            return;
        }
        QCOMPARE(m_prompter->texts(), QStringList{message});
        QCOMPARE(m_prompter->messages.first().icon, MsgIcon::Information);
        QCOMPARE(m_prompter->messages.first().title, QStringLiteral("Reckora - Ondvar Tech"));
    }

    void cancelledSaveLeavesTheOldFile()
    {
        frmMain &w = *m_window;
        QVERIFY(calculated(w, QStringLiteral("b1"), {QStringLiteral("5")}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.txt"));
        writeFile(path, "earlier results\r\n");
        m_prompter->savePaths = {path};
        click(w, QStringLiteral("cmdSave"));
        // The first save has replaced the earlier contents. It also makes this path the last
        // chosen name, which the end of the test relies on.
        QVERIFY(readAll(path).startsWith("Area\r\n"));
        const QByteArray before = readAll(path);

        // A new input and a new calculation make the results whole and different from the file, so
        // the save reaches the dialog, and a write by mistake would show.
        type(w, 0, QStringLiteral("7"));
        click(w, QStringLiteral("cmdCalc"));
        // An empty path is how the scripted dialog reports a cancel.
        m_prompter->savePaths = {QString()};
        click(w, QStringLiteral("cmdSave"));
        QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("Save Cancelled")});
        QCOMPARE(m_prompter->messages.first().icon, MsgIcon::Information);
        // This title has no spaces round its hyphen, unlike the titles of the refusal and failure
        // messages, so the texts must not be merged into one constant unnoticed.
        QCOMPARE(m_prompter->messages.first().title, QStringLiteral("Reckora-Ondvar Tech"));
        QCOMPARE(readAll(path), before);
        // No temporary file is left beside the old one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.txt")});
        // A cancel chooses nothing: the last chosen name is offered again.
        m_prompter->savePaths = {QString()};
        click(w, QStringLiteral("cmdSave"));
        QCOMPARE(m_prompter->saveRequests.last().proposedName, path);
    }

    void failedSaveShowsWhy()
    {
        frmMain &w = *m_window;
        QVERIFY(calculated(w, QStringLiteral("b1"), {QStringLiteral("5")}));
        QTemporaryDir dir;
        // Two folder levels are missing, so the file cannot be created.
        const QString path = dir.filePath(QStringLiteral("missing/folder/out.txt"));
        m_prompter->savePaths = {path};
        click(w, QStringLiteral("cmdSave"));
        QCOMPARE(m_prompter->messages.size(), 1);
        const MessageRequest m = m_prompter->messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
        QVERIFY2(m.text.contains(QDir::toNativeSeparators(path)), qPrintable(m.text));
        // A failure must not be told as a cancel, or the user would not learn that the results
        // were lost for another reason.
        QVERIFY(m.text != QLatin1String("Save Cancelled"));
        QVERIFY(!QFile::exists(path));
        // The save reports the missing folder and does not create it.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
    }

    // The printout shows the calculation, inputs and outputs with their
    // units, as text on one page.
    void printShowsTheCalculation()
    {
        frmMain &w = *m_window;
        // 10/4 = 2.5 per item and 4*2 = 8 for the time are the values looked for in the text
        // below.
        QVERIFY(calculated(w, QStringLiteral("b2"), {QStringLiteral("10"), QStringLiteral("4")}));
        QTemporaryDir dir;
        // Sends the printout to a PDF file in place of a printer, so that it can be read back.
        m_prompter->printToPdf = dir.filePath(QStringLiteral("window.pdf"));
        click(w, QStringLiteral("cmdPrint"));
        QCOMPARE(m_prompter->printSetUps, 1);
        QVERIFY(m_prompter->messages.isEmpty());
        const QByteArray pdf = readAll(m_prompter->printToPdf);
        QVERIFY(pdf.startsWith("%PDF"));
        // Counts the page objects of the PDF. The lookahead leaves out /Type /Pages, the node that
        // groups them, which would otherwise add one.
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
        // Latin-1 maps each byte to one character, so the binary parts of the PDF pass through
        // without upsetting the search.
        QCOMPARE(QString::fromLatin1(pdf).count(page), 1);

        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // Skips only the check of the text; the checks of the file and its single page have been
        // made by now.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils, scripts/deps --test) is not installed");
        QProcess p;
        // The dash makes pdftotext write to standard output instead of a file.
        p.start(pdftotext, {m_prompter->printToPdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        // simplified() turns each run of spaces and line breaks into one space, so the layout of
        // the page does not affect the search.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        for (const char *shown : {"Rate", "Inputs", "Distance (m) = 10", "Count () = 4", "Outputs",
                                  "Per item (m) = 2.5", "Time (s) = 8"})
            QVERIFY2(text.contains(QLatin1String(shown)),
                     qPrintable(QLatin1String(shown) + QStringLiteral(" in ") + text));
    }

    void printCancelledOrImpossible_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        // An empty printToPdf stands for a dialog the user cancelled.
        QTest::newRow("dialog cancelled: nothing") << "cancel"
                                                   << "";
        QTest::newRow("printer cannot start") << "unwritable"
                                              << "There was an error Printing.";
    }
    void printCancelledOrImpossible()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (how == QLatin1String("unwritable"))
            m_prompter->printToPdf = dir.filePath(QStringLiteral("no/such/folder/window.pdf"));
        // No calculator is chosen first: in both rows the click gets as far as setting up the
        // printer, which the count below confirms.
        click(*m_window, QStringLiteral("cmdPrint"));
        QCOMPARE(m_prompter->printSetUps, 1);
        // Folders are listed too, so this also shows that the missing ones were not created.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        if (message.isEmpty()) {
            QVERIFY(m_prompter->messages.isEmpty());
            return;
        }
        QCOMPARE(m_prompter->texts(), QStringList{message});
        QCOMPARE(m_prompter->messages.first().icon, MsgIcon::Critical);
        QCOMPARE(m_prompter->messages.first().title, QStringLiteral("Reckora - Ondvar Tech"));
    }

private:
    // Held by pointer so that init() can build a new fixture for each test and cleanup() can
    // destroy it at a fixed moment.
    std::unique_ptr<WindowFixture<frmMain>> m_fixture;
    ScriptedPrompter *m_prompter = nullptr; // the fixture's
    frmMain *m_window = nullptr;            // the fixture's
};

QTEST_MAIN(TestCalcResults)
#include "tst_calcresults.moc"
