// Loaded into a program by LD_PRELOAD (bench_startup does this): when the program's first window has
// painted itself and the event loop has come round again (the backing store flushed to the screen),
// writes "first-frame <CLOCK_MONOTONIC ns>" to the file descriptor named by KELVANE_FIRST_FRAME_FD.
// The same probe in the window and in a bare window, so the two starts are timed alike.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class FirstFrameProbe : public QObject {
public:
    explicit FirstFrameProbe(int fd)
        : m_fd(fd)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (!widget->window()->isVisible())
            return false;
        m_seen = true;
        // A zero timer runs after the paint batch this event belongs to, flush included.
        QTimer::singleShot(0, this, [this] {
            char line[64];
            const int n = std::snprintf(line, sizeof line, "first-frame %lld\n", monotonicNs());
            if (n > 0 && ::write(m_fd, line, static_cast<size_t>(n)) < 0)
                std::perror("startup probe");
            ::close(m_fd);
            QCoreApplication::instance()->removeEventFilter(this);
        });
        return false;
    }

private:
    int m_fd;
    bool m_seen = false;
};

void installProbe()
{
    const char *fd = std::getenv("KELVANE_FIRST_FRAME_FD");
    if (!fd || !*fd)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    auto *probe = new FirstFrameProbe(std::atoi(fd));
    probe->setParent(app);
    app->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
