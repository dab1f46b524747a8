/*
 * Runs the calculator on screen over each data row of a CSV table and writes the results to a
 * second CSV file. The window supplies the calculator's id, output units and arithmetic, and the
 * table's header is turned into a BatchRun before a place to save is asked for. Rows then stream
 * one at a time from reader to output, so neither table is collected here. A refusal, a cancel or
 * a fault ends the run early with nothing committed.
 */
#include "app/mdimain.h"

#include "calc/frmmain.h"
#include "core/batch.h"
#include "data/dberror.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>

// Reckora > Run a table...: the command line's batch run, in the window.

void MDIMain::runTable()
{
    // With no calculator window, calc is null and id stays empty, so the one check below also
    // covers the later uses of calc.
    const auto *calc = child<frmMain>();
    const QString id = calc ? calc->shownCalculatorId() : QString();
    if (id.isEmpty()) {
        msgBox(this, QStringLiteral("Load a calculator in the calculator window first."),
               MsgIcon::Information);
        return;
    }
    const QString csvFilter = QStringLiteral("CSV file (*.csv)");
    const QString inputPath =
        prompter().openFileName(this, OpenFileRequest{csvFilter, m_exchangeFolder});
    if (inputPath.isEmpty())
        return;
    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly)) {
        msgBox(this,
               QStringLiteral("The table \"%1\" cannot be read: %2")
                   .arg(QDir::toNativeSeparators(inputPath), input.errorString()),
               MsgIcon::Critical);
        return;
    }
    // Remembered before the table is checked, so even a refused table moves the folder where the
    // next file dialogs open.
    m_exchangeFolder = QFileInfo(inputPath).absolutePath();

    // The table names every input in its header, with the unit its values
    // are in; the outputs come in the units the calculator window shows.
    RunSetup setup;
    // Stays empty both when the header row is missing and when make() refuses it; error then holds
    // the reason for the single message below.
    std::optional<BatchRun> run;
    QString error;
    try {
        const std::optional<CalculatorData> c = ReadCalculator(id);
        if (!c)
            return;
        setup.calculator = *c;
        setup.units = ReadCalculatorUnits(*c);
        setup.chosen = calc->unitSelection();
        setup.chosen.inputs.fill(-1); // the header says the inputs' units
        setup.arithmetic = calc->arithmetic();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
        return;
    }
    CsvReader reader(&input);
    const std::optional<QStringList> header = reader.next();
    if (header)
        run = BatchRun::make(setup, *header, error);
    else
        error = QStringLiteral("it has no header row");
    if (!run) {
        msgBox(this,
               QStringLiteral("The table \"%1\" cannot be run: %2")
                   .arg(QDir::toNativeSeparators(inputPath), error),
               MsgIcon::Critical);
        return;
    }

    // A table named "loads.v2.csv" suggests "loads.v2 results.csv", since only the last suffix is
    // dropped.
    const QString outputPath = prompter().saveFileName(
        this,
        SaveFileRequest{QFileInfo(inputPath).completeBaseName() + QStringLiteral(" results.csv"),
                        csvFilter, QStringLiteral("csv"), m_exchangeFolder});
    if (outputPath.isEmpty())
        return;
    // The result takes the chosen file's place only once it is whole.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly)) {
        msgBox(this,
               QStringLiteral("The results cannot be saved to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(outputPath), output.errorString()),
               MsgIcon::Critical);
        return;
    }
    QProgressDialog progress(QStringLiteral("Running the table..."), QStringLiteral("Cancel"), 0,
                             1000, this);
    progress.setObjectName(QStringLiteral("dlgRunTable"));
    progress.setWindowTitle(QStringLiteral("Run a table - Reckora"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    output.write(BatchCsvHeader(*run).toUtf8() + '\n');
    qint64 rows = 0;
    qint64 failed = 0;
    // At least 1, because it divides the read position below: 250000 of 1000000 bytes gives 250 of
    // the bar's 1000 steps.
    const double size = std::max<qint64>(1, input.size());
    while (const std::optional<QStringList> cells = reader.next()) {
        // Data rows count from 1; the header is not counted.
        const BatchRow row = run->run(++rows, *cells);
        failed += row.ok() ? 0 : 1;
        output.write(BatchCsvRow(row).toUtf8() + '\n');
        // The bar moves at rows 256, 512 and so on. For a window-modal dialog setValue() also
        // processes events, which lets a click on Cancel show in wasCanceled().
        if (rows % 256 == 0) {
            progress.setValue(int(1000.0 * double(input.pos()) / size));
            if (progress.wasCanceled()) {
                output.cancelWriting();
                msgBox(this, QStringLiteral("The run was cancelled; nothing was saved."),
                       MsgIcon::Information);
                return;
            }
        }
    }
    progress.setValue(1000);
    // An empty next() ends the loop on a fault as well as at the table's end, so fault() must be
    // asked before committing.
    if (!reader.fault().isEmpty())
        output.cancelWriting();
    // The writes above go unchecked because QSaveFile remembers a write error and commit() then
    // returns false.
    if (!reader.fault().isEmpty() || !output.commit()) {
        msgBox(this,
               QStringLiteral("The results were not saved to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(outputPath),
                        reader.fault().isEmpty() ? output.errorString() : reader.fault()),
               MsgIcon::Critical);
        return;
    }
    // Failed rows count in both numbers: 12 rows with 2 failures read "12 rows calculated, 2 of
    // them failed". The path goes in last, so a "%1" in a file name is not replaced.
    msgBox(this,
           QStringLiteral("%1 rows calculated%2; the results are in \"%3\".")
               .arg(rows)
               .arg(failed == 0 ? QString()
                                : QStringLiteral(", %1 of them failed (see the column "
                                                 "\"error\")")
                                      .arg(failed))
               .arg(QDir::toNativeSeparators(outputPath)),
           failed == 0 ? MsgIcon::Information : MsgIcon::Exclamation);
}
