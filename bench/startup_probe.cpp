// reckora-startup-probe: starts exactly as the program does (same libraries,
// same start-up routine, the same database lookup and password), then
// prints how long each phase took and quits at the first paint of the
// calculator window. bench/startup.sh runs it many times as a cold process
// under a real X server and prints the medians.
//
// Columns (milliseconds): exec_to_main is the time from the process's birth
// to main (loading and linking the libraries); then QApplication, the
// password check and database open, the frame with its tree, the frame's
// first expose (the window is mapped), its first paint, and the total; then
// the resident memory at the first paint and the highest it reached (MiB).
#include "app/mdimain.h"
#include "app/startup.h"
#include "data/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Milliseconds since this process was started, from the kernel's record
// (field 22 of /proc/self/stat, in clock ticks since boot).
double msSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields after it are plain.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    const double startTicks = std::stod(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startTicks / ticks) * 1000;
}

class FirstEvents : public QObject {
public:
    QElapsedTimer clock;
    double exposed = -1;
    double painted = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && exposed < 0) {
            if (auto *w = qobject_cast<QWindow *>(watched); w && w->isExposed())
                exposed = double(clock.nsecsElapsed()) / 1e6;
        } else if (event->type() == QEvent::Paint && painted < 0) {
            painted = double(clock.nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
};

// The process's resident memory now and at its highest, in MiB, from
// /proc/self/status (VmRSS, VmHWM).
std::pair<double, double> residentMiB()
{
    std::ifstream status("/proc/self/status");
    double now = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        const double kib = line.size() > 6 ? std::atof(line.c_str() + 6) : 0;
        if (line.rfind("VmRSS:", 0) == 0)
            now = kib / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = kib / 1024;
    }
    return {now, peak};
}

double lap(QElapsedTimer &t)
{
    const double ms = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    const double toMain = msSinceProcessStart();
    QElapsedTimer all;
    all.start();
    QElapsedTimer t;
    t.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reckora"));
    QApplication::setOrganizationName(QStringLiteral("Reckora"));
    const double appMs = lap(t);

    int exitCode = 0;
    QString password = Settings::dbPassword();
    FirstEvents first;
    std::unique_ptr<Session> session = startUp(QApplication::arguments(), password, exitCode);
    Settings::forget(password);
    if (!session)
        return exitCode;
    const double startUpMs = lap(t);
    first.clock.start();
    if (QWindow *window = session->frame->windowHandle())
        window->installEventFilter(&first);
    if (QWidget *calc = session->frame->child(ChildKind::Calculators))
        calc->installEventFilter(&first);
    QApplication::exec();
    const double total = toMain + double(all.nsecsElapsed()) / 1e6;
    const auto [rss, peak] = residentMiB();
    std::printf("exec_to_main %.1f app %.1f open_frame_tree %.1f expose %.1f paint %.1f total %.1f "
                "rss_MiB %.1f peak_MiB %.1f\n",
                toMain, appMs, startUpMs, first.exposed, first.painted, total, rss, peak);
    return first.painted < 0 ? 1 : 0;
}
