#include "cli/cli.h"
#include "data/safefile.h"

#include <QCoreApplication>
#include <QIODevice>

#include <csignal>

#include <unistd.h>

namespace {

// Standard output, written straight to the file descriptor so that every
// failed write is seen with the system's reason (a full disk, a file-size
// limit, /dev/full), which a stdio stream keeps to itself.
class StandardOutput : public QIODevice {
public:
    StandardOutput() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // The errno of the first write that failed; 0 while none has.
    [[nodiscard]] int failure() const { return m_failure; }

protected:
    qint64 readData(char * /*data*/, qint64 /*maxSize*/) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failure == 0)
            m_failure = writeAll(STDOUT_FILENO, data, size);
        return m_failure == 0 ? size : -1;
    }

private:
    int m_failure = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Past a file-size limit a write then fails with "File too large", which
    // is reported, instead of ending the program half-way through.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    StandardOutput device;
    int status = 0;
    {
        QTextStream in(stdin);
        QTextStream out(&device);
        QTextStream err(stderr);
        status = runCli(app.arguments().mid(1), in, out, err);
        out.flush();
        if (device.failure() != 0) {
            err << "reckora-cli: cannot write to standard output: "
                << qt_error_string(device.failure()) << "\n";
            if (status == 0)
                status = 1;
        }
    }
    return status;
}
