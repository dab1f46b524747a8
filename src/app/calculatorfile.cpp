/*
 * Composes the plain text for the import and export messages; nothing is shown or read here. The
 * clash texts and the summary share one helper that indents and shortens lists, and each of its
 * lines ends with a newline, which the callers build on.
 */
#include "app/calculatorfile.h"

#include <QDir>

#include <algorithm>

namespace CalculatorFile {

namespace {

// `lines`, one a line and indented, the ones past kListedAtMost counted.
QString listed(const QStringList &lines)
{
    QString text;
    // first() needs a count within the list, hence the minimum. With 25 lines, 20 are shown and
    // "... and 5 more" follows.
    for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), kListedAtMost)))
        text += QStringLiteral("  ") + line + u'\n';
    if (lines.size() > kListedAtMost)
        text += QStringLiteral("  ... and %1 more\n").arg(lines.size() - kListedAtMost);
    return text;
}

} // namespace

QString clashes(const QStringList &clashes)
{
    return QStringLiteral("These items of the file clash with the library, which never "
                          "overwrites:\n") +
           listed(clashes);
}

QString clashQuestion(const QStringList &clashes)
{
    // Qualified because the parameter hides the function of the same name.
    return CalculatorFile::clashes(clashes) +
           QStringLiteral("\nImport the clashing items under new names, such as \"NAME (2)\"?\n"
                          "No imports nothing.");
}

QString summary(const Exchange::ImportResult &result)
{
    QString text = QStringLiteral("Calculators imported: %1; new groups: %2, new properties: %3, "
                                  "new units: %4.\n")
                       .arg(result.calculators.size())
                       .arg(result.newGroups)
                       .arg(result.newProperties)
                       .arg(result.newUnits);
    QStringList titles;
    for (const auto &c : result.calculators)
        titles.append(c.title);
    if (!titles.isEmpty())
        text += u'\n' + listed(titles);
    if (!result.renamed.isEmpty())
        text += QStringLiteral("\nRenamed:\n") + listed(result.renamed);
    // Whichever sections were added, the text ends in exactly one newline here.
    text.chop(1); // the last line's end
    return text;
}

QString exported(qsizetype calculators, const QString &path)
{
    return (calculators == 1 ? QStringLiteral("1 calculator was")
                             : QStringLiteral("%1 calculators were").arg(calculators)) +
           QStringLiteral(" exported to \"%1\".").arg(QDir::toNativeSeparators(path));
}

} // namespace CalculatorFile
