/*
 * Moves calculators between databases as JSON: cmdExport streams them to standard output,
 * cmdImport stores those of one file. Export passes a callback that writes each piece as it is
 * produced. Import reads its input into an Exchange::File before it opens the database, then runs
 * the import with an ImportLines sink, which keeps the lines to be listed in scratch files. Once
 * the outcome is known, the clashes go to err if nothing was committed; otherwise the imported,
 * renamed and skipped lines go to out, followed by a summary.
 */
#include "cli/cli.h"
#include "cli/common.h"
#include "core/exchange.h"

#include "data/dberror.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

namespace {

const QString kExport = QStringLiteral("export");
const QString kExportSynopsis = QStringLiteral("reckora-cli export [--database PATH] [--] [ID...]");

const QString kImport = QStringLiteral("import");
const QString kImportSynopsis =
    QStringLiteral("reckora-cli import [--rename] [--skip-existing] [--database PATH] [--] FILE");

QString exportUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Writes the calculators ID... (every calculator, hidden ones too, when no ID
is given) to standard output as a JSON file that "reckora-cli import" reads
into another database. Each calculator carries its group's name and, for
every input and output, its unit by property and unit name; the file lists
the factors of those units and the base unit of each property. Ids are not
carried: the importing database gives its own.

Options:
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options.

%2
Exit status: 0 on success, 1 on failure (an ID that no calculator has, a
calculator whose group or units cannot be found, a database that cannot be
read), 2 on a usage error. The calculators are written as they are read,
after a first reading that checks them all, so nothing is written on such
a failure; only one met once the writing has begun (the database failing
the second time, standard output refused) cuts the output short, and it
is said, with status 1.
)usage")
        .arg(kExportSynopsis, Cli::databaseHelp());
}

QString importUsage()
{
    // Being raw, the string shows "\x1b" and "\n" as typed. It needs the named delimiter because
    // the text contains (2)" and a plain raw string would end there.
    return QStringLiteral(R"usage(Usage: %1

Reads the calculators of FILE ("-" for standard input), written by
"reckora-cli export", into the database. Groups and properties are found
by name and made when missing; units are found by name among their
property's units and made when missing; every calculator is stored as a
new one with an id of the database's own. Names match with blanks around
them and letter case aside.

Nothing is ever overwritten. A calculator whose title its group
already has, and a unit whose name its property already has with another
factor, are clashes: without --rename every clash is listed and nothing is
imported. The import is one transaction: it stores all or nothing. FILE
may have up to %3; standard input, a pipe or a device is first copied to
a temporary file (in $TMPDIR), which takes as much room.

Options:
  --rename         Import a clashing calculator or unit under a new name,
                   "NAME (2)" or the first number free.
  --skip-existing  Leave out, and list, every calculator whose title its
                   group already has, instead of a clash: only what is
                   new is added (the stock calculators of a newer release,
                   say). Units are used as they are when their factors
                   match.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options.

%2
Prints one line per imported calculator, "ID  TITLE", then what was
renamed or skipped and a summary, once the import is committed; until
then the lines wait in a temporary file (in $TMPDIR), as do the clashes
until they are listed. Control characters in names are shown as escapes
("\x1b", "\n").

Exit status: 0 on success, 1 on failure (a file that cannot be read or is
not one of ours, a clash, a database that refuses the rows), 2 on a usage
error.
)usage")
        .arg(kImportSynopsis, Cli::databaseHelp(), Exchange::maxFileSizeText());
}

// A spool that cannot be written or read back; `why` says so.
struct SpoolFailed {
    // Text for the user, complete with the folder and the system's reason. The type is separate
    // from DbError, so that cmdImport can tell a full temporary folder from a failing database.
    QString why;
};

// Lines an import lists, kept until its outcome is known in a scratch file,
// not in memory: a file of millions of calculators lists millions. They go
// through a text stream of their own, so its bytes are the ones the output
// stream would have written. The file is made for the first line.
class Spool {
public:
    // `line` with its line end. Throws SpoolFailed.
    void add(const QString &line)
    {
        // A list that stays empty never makes a file; flush() and copyTo() take the missing stream
        // to mean that there is nothing to do.
        if (!m_file) {
            m_file = Exchange::scratchFile();
            // m_file is already set at this point, as failed() requires: it reads the reason from
            // the file.
            if (!m_file->isOpen())
                throw failed("written");
            m_stream = std::make_unique<QTextStream>(m_file.get());
        }
        *m_stream << line;
        // The stream buffers, so a full disk may show only at a later line or at flush(). The
        // status keeps the first error until it is reset, so a failure is not lost in between.
        if (m_stream->status() != QTextStream::Ok)
            throw failed("written");
    }

    // Every line handed to the file. Throws SpoolFailed.
    void flush()
    {
        if (!m_stream)
            return;
        // The order matters: the stream's text must reach the file before the file's own buffer is
        // passed to the system, or the last lines would stay behind.
        m_stream->flush();
        if (m_stream->status() != QTextStream::Ok || !m_file->flush())
            throw failed("written");
    }

    // The lines to `out`, in pieces of whole lines, so that a stream
    // without a device decodes each piece whole. False when `out` refuses
    // them. Throws SpoolFailed.
    bool copyTo(QTextStream &out)
    {
        if (!m_stream)
            return true;
        // Lines still in the buffer would be missing from what is read back, so they are written
        // out before the position moves to the start.
        flush();
        if (!m_file->seek(0))
            throw failed("read");
        // The size of one read, 1,048,576 bytes; a line may be longer, since the piece grows until
        // its line end turns up.
        constexpr qint64 kPiece = 1 << 20;
        QByteArray piece;
        for (;;) {
            // What is left in the piece is the start of a line cut off by the last read. If reads
            // were 8 bytes, "abc\ndefgh\n" would first give "abc\ndefg": "abc\n" is written and
            // "defg" kept, then the next read adds "h\n" and completes the line.
            const qsizetype kept = piece.size();
            piece.resize(kept + kPiece);
            const qint64 got = m_file->read(piece.data() + kept, kPiece);
            if (got < 0)
                throw failed("read");
            // A read may bring fewer bytes than asked for; the unused room is cut off so that it
            // is not written as data.
            piece.resize(kept + got);
            // Every line ends with one, so the last piece ends with one too.
            const qsizetype whole = got == 0 ? piece.size() : piece.lastIndexOf('\n') + 1;
            // Without a line end in the piece, lastIndexOf() gives -1 and whole is 0: no bytes go
            // out yet, and the next read is added to the piece.
            if (!Cli::writeBytes(out, QByteArrayView(piece).first(whole)))
                return false;
            if (got == 0)
                return true;
            piece.remove(0, whole);
        }
    }

private:
    // `done` completes the phrase "cannot be", so it is "written" or "read". Call this only once
    // m_file is set.
    [[nodiscard]] SpoolFailed failed(const char *done) const
    {
        return {QStringLiteral("a temporary file in %1 cannot be %2: %3")
                    .arg(QDir::toNativeSeparators(QDir::tempPath()), QLatin1String(done),
                         m_file->errorString())};
    }

    std::unique_ptr<QFile> m_file;
    // Declared after m_file so that it is destroyed first: a text stream writes out its remaining
    // text when destroyed and needs its file for that.
    std::unique_ptr<QTextStream> m_stream;
};

// What an import lists, as it prints it, spooled until the outcome is known.
class ImportLines : public Exchange::ImportSink {
public:
    void imported(const QString &id, const QString &title) override
    {
        // Cli::visible shows a line end inside a title as an escape, so each calculator takes
        // exactly one line of the list.
        m_imported.add(id + QLatin1String("  ") + Cli::visible(title) + u'\n');
    }
    void clash(const QString &what) override
    {
        // The prefix is part of the stored line because clashes go to err, where messages carry
        // the command's name; the other lists go to out without it.
        m_clashes.add(QLatin1String("import: clash: ") + Cli::visible(what) + u'\n');
    }
    void renamed(const QString &what) override
    {
        m_renamed.add(QLatin1String("renamed: ") + Cli::visible(what) + u'\n');
    }
    void skipped(const QString &what) override
    {
        m_skipped.add(QLatin1String("skipped: ") + Cli::visible(what) + u'\n');
    }
    // A spool that cannot be written whole refuses the import, which could
    // not be listed.
    void beforeCommit() override
    {
        // The clashes are left out here: they are read only when nothing is committed, and
        // copyTo() flushes them itself.
        m_imported.flush();
        m_renamed.flush();
        m_skipped.flush();
    }

    // The lines of a committed import, in the order they are printed.
    bool copyTo(QTextStream &out)
    {
        // Stops at the first list that `out` refuses; the later ones are not tried.
        return m_imported.copyTo(out) && m_renamed.copyTo(out) && m_skipped.copyTo(out);
    }
    bool copyClashesTo(QTextStream &err) { return m_clashes.copyTo(err); }

private:
    // One spool for each kind, so that lines reported in mixed order can be printed grouped.
    Spool m_imported;
    Spool m_clashes;
    Spool m_renamed;
    Spool m_skipped;
};

} // namespace

int cmdExport(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {Cli::kDatabaseOption});
    if (a.help) {
        out << exportUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kExport, kExportSynopsis, a.error);

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kExport, err);
    if (!db)
        return Cli::kExitFailure;
    // Standard output that refuses the bytes is said by the program itself
    // (main), with the system's reason; the export just stops.
    struct OutputRefused {};
    try {
        (void)Exchange::exportCalculators(db->connection, a.positional,
                                          [&out](QByteArrayView bytes) {
                                              // A type local to this function carries the refusal
                                              // out through the export, so that it cannot be
                                              // mistaken for one of the errors caught below.
                                              if (!Cli::writeBytes(out, bytes))
                                                  throw OutputRefused();
                                          });
    } catch (const OutputRefused &) {
        return Cli::kExitFailure;
    } catch (const Exchange::Error &e) {
        return Cli::failure(err, kExport, e.message());
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kExport, e);
    }
    return 0;
}

int cmdImport(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(
        args, {{"--rename", false}, {"--skip-existing", false}, Cli::kDatabaseOption});
    if (a.help) {
        out << importUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kImport, kImportSynopsis, a.error);
    if (a.positional.size() != 1)
        return Cli::usageError(
            err, kImport, kImportSynopsis,
            a.positional.isEmpty()
                ? QStringLiteral("FILE is needed")
                : QStringLiteral("one FILE only, not %1").arg(a.positional.size()));
    const QString path = a.positional.first();

    // Filled by one of three branches and needed after the try block, hence optional. It is read
    // before the database is opened, so a bad file is reported without touching the library.
    std::optional<Exchange::File> file;
    try {
        if (path != QLatin1String("-")) {
            file.emplace(Exchange::readFile(path));
        } else if (in.device()) {
            // Reads the device directly, past the text stream. This works only while nothing has
            // been read through `in`, whose buffer would otherwise hold the first bytes.
            file.emplace(Exchange::readFile(*in.device(), path));
        } else {
            // A stream over a string has no device, so its text is turned back into UTF-8 bytes.
            // The buffer points at `text`, which must therefore live until readFile() returns.
            QByteArray text = in.readAll().toUtf8();
            QBuffer buffer(&text);
            buffer.open(QIODevice::ReadOnly);
            file.emplace(Exchange::readFile(buffer, path));
        }
    } catch (const Exchange::Error &e) {
        return Cli::failure(err, kImport, Cli::visible(e.message()));
    }

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kImport, err);
    if (!db)
        return Cli::kExitFailure;
    Exchange::ImportResult result;
    const bool skipExisting = a.has("--skip-existing");
    // Lives outside the try block because the import gets a pointer to it and its lines are
    // printed only afterwards.
    ImportLines lines;
    try {
        result = Exchange::importCalculators(
            db->connection, *file,
            {.rename = a.has("--rename"), .skipExisting = skipExisting, .sink = &lines});
    } catch (const DbError &e) {
        Cli::dbFailure(err, kImport, e);
        return Cli::failure(err, kImport, QStringLiteral("nothing was imported"));
    } catch (const SpoolFailed &e) {
        // Comes from a line being added or from beforeCommit(), both ahead of the commit, so it is
        // true that nothing was imported.
        err << "import: the list of what is imported cannot be kept: " << e.why << "\n";
        return Cli::failure(err, kImport, QStringLiteral("nothing was imported"));
    }
    // Ending without an exception and without a commit means that clashes stood in the way; their
    // lines are in the spool.
    if (!result.committed) {
        try {
            (void)lines.copyClashesTo(err);
        } catch (const SpoolFailed &e) {
            // Failing to list the clashes does not change the outcome: the message and status
            // below follow all the same.
            err << "import: the clashes cannot be listed: " << e.why << "\n";
        }
        return Cli::failure(err, kImport,
                            QStringLiteral("nothing was imported; --rename imports the clashing "
                                           "items under new names"));
    }
    // The rows are committed by now, so a failure from here on concerns the listing alone. The
    // status is still 1, and the message says that the calculators are in.
    try {
        // Standard output that refuses them is said by the program itself
        // (main).
        if (!lines.copyTo(out))
            return Cli::kExitFailure;
    } catch (const SpoolFailed &e) {
        return Cli::failure(
            err, kImport,
            QStringLiteral("the calculators were imported, but their list cannot be shown: %1")
                .arg(e.why));
    }
    out << "calculators imported: " << result.importedCount;
    // The count is shown only with --skip-existing, even when it is 0; without that option an
    // existing title is a clash or is renamed, not skipped.
    if (skipExisting)
        out << ", skipped: " << result.skippedCount;
    out << "; new groups: " << result.newGroups << ", new properties: " << result.newProperties
        << ", new units: " << result.newUnits << "\n";
    return 0;
}
