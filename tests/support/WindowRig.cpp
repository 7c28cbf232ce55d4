/*
 * Assembles and tears down the main window for widget tests: a serial line, a controller answering
 * on it as COM3, the program state, the window and the scripted fitter. start() picks one of three
 * controller set-ups, maps COM3 to it, then build() makes the options and records folder and the
 * window, and finally shows, activates and connects as the options ask. AppState is built on the
 * line and the window on AppState, so stop() destroys them in the reverse order. tick(), decode()
 * and connectEcu() drive the window's polling by hand on the scripted line's virtual clock.
 */
#include "WindowRig.h"

#include "KelvaneApplication.h"
#include "PosixSerial.h"
#include "PtySimulator.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QtTest>

namespace kelvane::test {

WindowRig::WindowRig() = default;

WindowRig::WindowRig(const Options &options)
{
    // A failed start only warns; the test then finds the reason in error and the parts left
    // half-built.
    if (!start(options))
        qWarning("the window rig: %s", error.c_str());
}

WindowRig::~WindowRig()
{
    stop();
}

bool WindowRig::start(const Options &options)
{
    // Tears down any previous rig first, so start() can be called again on the same object.
    stop();
    error.clear();
    user.reset();
    switch (options.controller) {
    case Controller::Scripted: {
        line = std::make_unique<ScriptedSerial>();
        ecu = std::make_unique<FakeEcu>();
        ecu->applyWrites = options.keepWrites;
        if (options.startImage)
            ecu->image = *options.startImage;
        state = std::make_unique<AppState>(*line);
        ScriptedSerial::Responder controller = ecu->responder();
        attachScripted(controller, options.frameHook);
        break;
    }
    case Controller::SimulatorOnScriptedLine: {
        line = std::make_unique<ScriptedSerial>();
        simulator = std::make_unique<sim::Controller>(sim::SimOptions {});
        state = std::make_unique<AppState>(*line);
        // Frames written at a baud other than the simulator's get no answer.
        ScriptedSerial::Responder controller = [this](const std::vector<std::uint8_t> &written, int baud) {
            std::vector<ScriptedSerial::Delivery> out;
            if (baud == simulator->options().baud)
                out.push_back({ 1.0, simulator->receive(written.data(), written.size(), line->now()) });
            return out;
        };
        attachScripted(controller, options.frameHook);
        break;
    }
    case Controller::SimulatorOnPty:
        pty = std::make_unique<sim::PtySimulator>(sim::SimOptions {});
        // error gets the terminal's reason straight from the simulator.
        if (!pty->start(&error))
            return false;
        serial = std::make_unique<PosixSerial>();
        state = std::make_unique<AppState>(*serial);
        state->session.ports.map(3, pty->slavePath());
        break;
    }
    build(options);
    if (options.show) {
        form->show();
        // A show that is not exposed or active fails start() but leaves everything built.
        if (!QTest::qWaitForWindowExposed(form.get())) {
            error = "the window was not exposed";
            return false;
        }
        if (options.activate) {
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form.get())) {
                error = "the window did not become active";
                return false;
            }
        }
    }
    // Connecting runs after show, so the F10 handling sees the window as the program would.
    if (options.connect && !connectEcu()) {
        error = "no controller answered F10";
        return false;
    }
    return true;
}

void WindowRig::attachScripted(const ScriptedSerial::Responder &controller, const FrameHook &hook)
{
    // The hook and controller are captured by value, so the device keeps working after the
    // arguments go.
    if (hook)
        line->addDevice(Device,
            [hook, controller](const std::vector<std::uint8_t> &w, int baud) { return hook(w, baud, controller); });
    else
        line->addDevice(Device, controller);
    state->session.ports.map(3, Device);
}

void WindowRig::build(const Options &options)
{
    // A fitter given in the options replaces the rig's TestUser for the application as well as the
    // window.
    UserInteraction &who = options.user ? *options.user : user;
    // The application shows its caught exceptions to the same fitter as the window its messages.
    if (auto *app = qobject_cast<KelvaneApplication *>(QCoreApplication::instance()))
        app->setUserInteraction(&who);
    // The car records (and the change journal in them) and the user's options go to a folder of
    // the rig's own, not the user's data folder.
    journalDir = std::make_unique<QTemporaryDir>();
    state->optionsPath = journalDir->filePath(QStringLiteral("kelvane.conf"));
    if (options.records) {
        const QString at = options.recordsFile.isEmpty() ? journalDir->filePath(QStringLiteral("records.sqlite"))
                                                         : options.recordsFile;
        QString why;
        // A records file that fails to open only warns; the window is still built without it.
        if (options.recordsLater)
            state->visit.openLater(at);
        else if (!state->visit.open(at, &why))
            qWarning("the window rig: the car records did not open: %s", qPrintable(why));
    }
    form = std::make_unique<TForm1>(*state, who);
    // The tests reach for the controls of every page, whether or not the window has been shown.
    if (options.buildPages)
        form->buildPages();
    if (options.polling)
        form->startPolling();
}

void WindowRig::stop()
{
    // Detached first, so the application no longer reaches the window's fitter once the rig's
    // parts are gone.
    if (auto *app = qobject_cast<KelvaneApplication *>(QCoreApplication::instance()))
        app->setUserInteraction(nullptr);
    // The window goes before the state it refers to, and the state before the lines it was built
    // on.
    form.reset();
    state.reset();
    serial.reset();
    pty.reset();
    simulator.reset();
    ecu.reset();
    line.reset();
}

void WindowRig::tick()
{
    form->Timer1Timer();
    // On the pseudo-terminal there is no scripted line; the tick only runs the timer and real time
    // passes by itself.
    if (line)
        line->advance(PollIntervalMs);
}

void WindowRig::decode()
{
    // Two ticks: the first sends the request, the second takes the answer delivered during the
    // clock's advance.
    tick();
    tick();
}

bool WindowRig::connectEcu()
{
    form->F10autoconnect1Click();
    if (line)
        line->clearLog();
    return state->session.conn.Connected && state->session.conn.PollingEnabled == 1;
}

void WindowRig::setLive16(int offset, std::uint16_t value)
{
    // Low byte first: 0x1234 at offset 10 puts 0x34 in live[10] and 0x12 in live[11]. Needs the
    // scripted controller and room for both bytes.
    ecu->live[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    ecu->live[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace kelvane::test
