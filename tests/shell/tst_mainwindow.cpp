// The main window on a scripted controller: polling, the display steps, the injector and mode
// controls, the menu shortcuts, navigation, the window's layout and the exception display.
#include "../support/WindowRig.h"
#include "FieldTable.h"
#include "KelvaneApplication.h"
#include "LayoutRules.h"
#include "LogPlot.h"
#include "MainWindow.h"
#include "ScriptedSerial.h"
#include "SequenceGrid.h"
#include "TAb180Meter.h"
#include "TAb270Meter.h"
#include "TAbBar.h"
#include "TAbColBitBtn.h"
#include "TAbLED.h"
#include "TAbNumSpin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <set>
#include <stdexcept>

using namespace kelvane;

namespace {
// The serial device the scripted line offers. One test denies access to it, one removes it and
// another re-adds it with a throwing responder, so the scan finds nothing, a refusal or a fault.
const std::string Device = "/dev/ttyFAKE3";

// Copies a CommandFrame's bytes into a vector, the type in which the scripted line logs what was
// written, so that a built frame compares directly with the log.
std::vector<std::uint8_t> bytesOf(const CommandFrame &f)
{
    return { f.begin(), f.end() };
}
// Builds the whole frame from its four leading bytes through makeFrame. The list must hold at
// least four values, as b[0] to b[3] are read as they are. frame({ 0xAA, 0x05, 0x00, 0x00 }) is
// the live-record request that the polling test counts.
std::vector<std::uint8_t> frame(std::initializer_list<std::uint8_t> first4)
{
    const std::uint8_t *b = first4.begin();
    return bytesOf(makeFrame(b[0], b[1], b[2], b[3]));
}

// Formats a number with screenFixed and the system decimal point, as the window is expected to, so
// that expected texts hold whatever the locale's separator is.
QString expectedFixed(double v, int decimals)
{
    return QString::fromStdString(screenFixed(v, decimals, systemDecimalPoint()));
}
} // namespace

// Qt Test runs each private slot as a test. init starts the rig before each one and cleanup stops
// it after, so each test begins unconnected. form, ecu, line, state and messages come from the
// fixture.
class TstMainWindow : public QObject, public test::WindowRigFixture {
    Q_OBJECT

    template <class T> T *child(const char *name)
    {
        // A missing control aborts the whole run with its name instead of returning null to a test
        // that would dereference it.
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // Writes one byte of the scripted controller's live record, which the next decode reads.
    void set8(int off, std::uint8_t v) { ecu->live[static_cast<std::size_t>(off)] = v; }
    // Little-endian, low byte first: set16(off, 0x020F) puts 0x0F at off and 0x02 at off + 1, the
    // layout the decoder is tested against.
    void set16(int off, std::uint16_t v)
    {
        set8(off, static_cast<std::uint8_t>(v & 0xFF));
        set8(off + 1, static_cast<std::uint8_t>(v >> 8));
    }
    // Two little-endian halves, low half first: 3725 (0x0E8D) becomes the bytes 8D 0E 00 00.
    void set32(int off, std::uint32_t v)
    {
        set16(off, static_cast<std::uint16_t>(v & 0xFFFF));
        set16(off + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // Calls the timer handler directly rather than waiting for the QTimer, then moves the scripted
    // line's clock on by 35, the interval the window's timer is checked to have. Each call is then
    // one polling period.
    void tick()
    {
        form->Timer1Timer();
        line->advance(35);
    }
    // One request tick and one receive tick: the controller's current record is decoded.
    void decode()
    {
        // The cycle must be at its request step. Otherwise the first tick would be a receive and
        // the pair would not end on a fresh decode of the record just written.
        QCOMPARE(state->session.polling.PollPhase, std::uint8_t(0));
        tick();
        tick();
    }
    // Four bytes of the OBD data area through the side channel.
    void feedObd(int offset, std::array<std::uint8_t, 4> bytes)
    {
        // The offset word says where in the OBD area the four chunk bytes belong. Each call
        // delivers one piece and decodes it, so feeding offset 4 and then offset 36 fills two
        // separate places.
        set16(rec::ObdChunkOffset, static_cast<std::uint16_t>(offset));
        for (int i = 0; i < 4; ++i)
            set8(rec::ObdChunk + i, bytes[static_cast<std::size_t>(i)]);
        decode();
    }
    void connectEcu()
    {
        // Runs the scan synchronously. Clearing the log afterwards means the tests count and
        // inspect only the frames sent after the connection, not the connection's own traffic.
        form->F10autoconnect1Click();
        QVERIFY(state->session.conn.Connected);
        QCOMPARE(state->session.conn.PollingEnabled, std::uint8_t(1));
        line->clearLog();
    }
    std::vector<std::uint8_t> lastFrame() const
    {
        // An empty vector when nothing was written, so a comparison fails with a readable
        // difference instead of calling back() on an empty log.
        return line->written().empty() ? std::vector<std::uint8_t>() : line->written().back().bytes;
    }

private slots:
    // On failure the rig's own error text becomes the test's message.
    void init() { QVERIFY2(rig.start(), rig.error.c_str()); }
    void cleanup() { rig.stop(); }

    void windowOpensCentredAtItsDefaultSizeOnTheReadingsPage()
    {
        // frameGeometry includes the window decoration, so 809 x 650 is the outer size, the one
        // centring uses.
        const QRect frame = form->frameGeometry();
        QCOMPARE(frame.size(), QSize(809, 650));
        // Index 0 of PageControl1 is TabSheet1, "[F2]readings", per the caption table below.
        QCOMPARE(child<QTabWidget>("PageControl1")->currentIndex(), 0);
        QCOMPARE(form->windowTitle(), QStringLiteral("Kelvane Sequential v.3.02+OBD"));
        // With a screen of 1920 x 1080, for example, the expected origin is x = (1920 - 809) / 2 =
        // 555 and y = (1080 - 650) / 2 = 215 past the available area's corner.
        const QRect area = form->screen()->availableGeometry();
        // Centred where the screen is large enough (the offscreen screen is 800 x 600).
        if (area.width() >= 809)
            QCOMPARE(frame.x(), area.x() + (area.width() - 809) / 2);
        if (area.height() >= 650)
            QCOMPARE(frame.y(), area.y() + (area.height() - 650) / 2);
        // A repeating precise timer of 35 ms drives polling. tick() advances the scripted line by
        // the same amount.
        QVERIFY(!form->timer()->isSingleShot());
        QCOMPARE(form->timer()->interval(), 35);
        QCOMPARE(form->timer()->timerType(), Qt::PreciseTimer);
        // The OBD page is disabled until a controller of revision 2 or more is read.
        auto *diag = child<QTabWidget>("PageControlDiag");
        QVERIFY(!diag->isTabEnabled(diag->indexOf(child<QWidget>("TabSheetOBD"))));
    }

    // Qt Charts (and Qt OpenGL with it) comes with the log viewer's first plot: the window, all its
    // pages built, has not loaded it.
    void qtChartsWaitsForTheFirstPlot()
    {
        // Reads the process's memory map and looks for the Qt Charts library name. If the map
        // cannot be opened, it reports "not loaded".
        auto loaded = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Charts");
        };
        // The order matters: the pages must already be built, so the first check shows that
        // building them did not pull the library in. Only the call to logPlotMaker may do so.
        QVERIFY(form->pagesBuilt());
        QVERIFY(!loaded());
        QString why;
        // logPlotMaker fills why with the reason when it cannot make a plot, and that reason
        // becomes the failure message.
        QVERIFY2(logPlotMaker(&why), qPrintable(why));
        QVERIFY(loaded());
    }

    void pagesAndSubPagesCarryTheirCaptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("caption");
        // Each row names the tab widget, the page and the caption expected on that page's tab.
        const char *rows[][3] = { { "PageControl1", "TabSheet1", "[F2]readings" },
            { "PageControl1", "TabSheet2", "[F3]parameters" }, { "PageControl1", "TabSheet3", "[F4]adjustment" },
            { "PageControl1", "TabSheet4", "[F5]diagnostic" }, { "PageControl1", "TabSheet5", "adaptation" },
            { "PageControlParametry", "TabSheet21", "podstawowe" },
            { "PageControlParametry", "TabSheet22", "zaawansowane" },
            { "PageControlNastawy", "TabSheet41", "[F6]mapping" },
            { "PageControlNastawy", "TabSheet51", "[F7]advanced map" }, { "PageControlDiag", "TabSheet6", "ECU" },
            { "PageControlDiag", "TabSheetOBD", "EOBD/OBD/OBDII" }, { "PageControlDiag", "TabSheet8", "DataLogger" } };
        // The row is named after the page. Captions go through fromUtf8 so that any non-ASCII text
        // survives.
        for (const auto &r : rows)
            QTest::newRow(r[1]) << r[0] << r[1] << QString::fromUtf8(r[2]);
    }
    void pagesAndSubPagesCarryTheirCaptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, sheet);
        QFETCH(QString, caption);
        auto *tabs = form->findChild<QTabWidget *>(control);
        QVERIFY(tabs);
        // indexOf gives -1 for a page that is not in this tab widget, so the check also proves
        // each page sits under the control named in its row.
        const int i = tabs->indexOf(form->findChild<QWidget *>(sheet));
        QVERIFY(i >= 0);
        QCOMPARE(tabs->tabText(i), caption);
    }

    void menuItemsHaveTheirCaptionsAndShortcuts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("F2") << "F2readings1"
                            << "[F2]readings" << QKeySequence(Qt::Key_F2);
        QTest::newRow("F3") << "F3parameters1"
                            << "[F3]parameters" << QKeySequence(Qt::Key_F3);
        QTest::newRow("F4") << "F4adjustment1"
                            << "[F4]adjustment" << QKeySequence(Qt::Key_F4);
        QTest::newRow("F5") << "F5diagnostic1"
                            << "[F5]diagnostic" << QKeySequence(Qt::Key_F5);
        QTest::newRow("F6") << "F6mapping1"
                            << "[F6]mapping" << QKeySequence(Qt::Key_F6);
        QTest::newRow("F7") << "F7advancedmap1"
                            << "[F7]advanced map" << QKeySequence(Qt::Key_F7);
        QTest::newRow("F10") << "F10autoconnect1"
                             << "[F10] autoconnect (COM1-16)" << QKeySequence(Qt::Key_F10);
        QTest::newRow("petrol") << "petro1"
                                << "-> petrol" << QKeySequence(Qt::CTRL | Qt::Key_P);
        QTest::newRow("auto") << "auto1"
                              << "-> auto" << QKeySequence(Qt::CTRL | Qt::Key_A);
        QTest::newRow("propane") << "propane1"
                                 << "->propane" << QKeySequence(Qt::CTRL | Qt::Key_L);
        // Exit is expected to have an empty key sequence, so the check fails if any shortcut is
        // given to it.
        QTest::newRow("exit") << "exit1"
                              << "exit" << QKeySequence();
    }
    void menuItemsHaveTheirCaptionsAndShortcuts()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        auto *a = form->findChild<QAction *>(item);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut(), shortcut);
    }

    void everySettingsControlExistsOnceWithItsRangeAndItems()
    {
        // A set, so that field entries sharing one control count once.
        QSet<QString> names;
        for (const FieldDef &f : fieldTable()) {
            // Entries whose control name is empty (first character NUL) have no control on the
            // window and are skipped.
            if (*f.control)
                names.insert(QString::fromLatin1(f.control));
        }
        // Guards against a short or empty table, which would make the loop below pass while
        // checking almost nothing.
        QVERIFY(names.size() > 70);
        for (const QString &name : names) {
            // Exactly one widget of each name: a second one would make the window's own lookups by
            // name ambiguous.
            const QList<QWidget *> found = form->findChildren<QWidget *>(name);
            QVERIFY2(found.size() == 1, qPrintable(name));
            // Every control is wired to its write-back; blow pressure waits for the software revision.
            // (The control itself: the OBD page around its combo boxes is disabled until a connect.)
            const bool enabled = !found.first()->testAttribute(Qt::WA_ForceDisabled);
            QVERIFY2(enabled == (name != QLatin1String("ComboBoxBlowPressure")), qPrintable(name));
        }
        auto *hold = child<TAbNumSpin>("AbNumSpinHold");
        // AbNumSpinHold is expected to accept 15 to 60.
        QCOMPARE(hold->minimum(), 15.0);
        QCOMPARE(hold->maximum(), 60.0);
        auto *rpmSet = child<QComboBox>("ComboBoxRpmSet");
        QCOMPARE(rpmSet->count(), 7);
        QCOMPARE(rpmSet->itemText(6), QStringLiteral("8 cylinders"));
        auto *holdValue = child<QComboBox>("ComboBoxOBDholdValue");
        // 256 items, one per byte value, with "128(0)" selected before any controller is read.
        QCOMPARE(holdValue->count(), 256);
        QCOMPARE(holdValue->currentText(), QStringLiteral("128(0)"));
        // Each section has its group box; only the first of each page is open.
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(child<QWidget>(qPrintable(QStringLiteral("GroupBoxPar%1").arg(n)))->isHidden(), n != 1);
        // GroupBoxPar1 to 6 and GroupBoxAdv1 to 8: each must exist, and only number 1 of each set
        // is shown.
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(child<QWidget>(qPrintable(QStringLiteral("GroupBoxAdv%1").arg(n)))->isHidden(), n != 1);
    }

    // --- Polling cycle --------------------------------------------------------------------------

    void beforeConnectEveryTickShowsErrorComAndSendsNothing()
    {
        auto *lamp = child<TAbLED>("AbLEDStatus");
        // Each pass first puts the lamp in another state, so each check proves that this tick
        // wrote "error COMx", not that the lamp kept it from before.
        for (int i = 0; i < 6; ++i) {
            lamp->setCaption(QStringLiteral("reset"));
            lamp->setStatusInt(0);
            lamp->setFlashing(false);
            tick();
            QCOMPARE(lamp->caption(), QStringLiteral("error COMx"));
            QCOMPARE(lamp->statusInt(), 1);
            QVERIFY(lamp->flashing());
        }
        // Unconnected ticks neither write nor try to open ports: only the autoconnect scan opens
        // one.
        QVERIFY(line->written().empty());
        QVERIFY(line->openAttempts().empty());
    }

    void connectSetsTheCaptionFillsTheProgressBarAndEnablesObd()
    {
        connectEcu();
        // The suffix carries the hardware and software revisions the scripted controller reports
        // (2 and 3) and the port name. The next line checks that it follows the program's own
        // title.
        QVERIFY(form->windowTitle().endsWith(QStringLiteral("Rev.H 2 Rev.S 3 TQ204  COM3")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Kelvane Sequential v.3.02+OBD Rev.H 2 Rev.S 3 TQ204  COM3"));
        auto *progress = child<QProgressBar>("ProgressBar1");
        // The bar's range is 768 and it ends full once the connection's reads are done.
        QCOMPARE(progress->maximum(), 768);
        QCOMPARE(progress->value(), 768);
        auto *diag = child<QTabWidget>("PageControlDiag");
        QVERIFY(diag->isTabEnabled(diag->indexOf(child<QWidget>("TabSheetOBD"))));
        // messages collects the texts of message boxes. A clean connect shows none.
        QVERIFY(messages.isEmpty());
    }

    void hardwareRevisionOneLeavesTheObdPageDisabled()
    {
        // Below revision 2 the OBD page keeps the disabled state it opens with.
        ecu->hw = 1;
        connectEcu();
        auto *diag = child<QTabWidget>("PageControlDiag");
        QVERIFY(!diag->isTabEnabled(diag->indexOf(child<QWidget>("TabSheetOBD"))));
    }

    void refusedSoftwareRevisionShowsTheUpdateMessage()
    {
        // Software revision 4 is refused: no connection, exactly one message, and the title keeps
        // no suffix.
        ecu->sw = 4;
        form->F10autoconnect1Click();
        QVERIFY(!state->session.conn.Connected);
        QCOMPARE(messages, QStringList { QStringLiteral("Need software update. Download From www !!!") });
        QCOMPARE(form->windowTitle(), QStringLiteral("Kelvane Sequential v.3.02+OBD"));
    }

    // A serial device the fitter may not open: the scan finds nothing, and the message says whose
    // the device is and how to join its group. A scan that finds nothing otherwise stays silent.
    void aDeviceTheUserMayNotOpenIsExplained()
    {
        // The scripted line reports the device as belonging to the group "dialout". The message
        // must name the device and the group and give the usermod command that joins it.
        line->denyAccess(Device, "dialout");
        form->F10autoconnect1Click();
        QVERIFY(!state->session.conn.Connected);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QString::fromStdString(Device)));
        QVERIFY(messages[0].contains(QStringLiteral("\"dialout\"")));
        QVERIFY(messages[0].contains(QStringLiteral("sudo usermod -aG dialout $USER")));

        // The denied device is taken away so that the second scan finds nothing at all. It is then
        // expected to show no message, not the access one again.
        messages.clear();
        line->removeDevice(Device);
        form->F10autoconnect1Click();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }

    void afterConnectTicksAlternateAndOnlyReceiveTicksUpdateTheViews()
    {
        connectEcu();
        auto *bar = child<TAbBar>("AbBarOdTR");
        auto *strip = child<TAbBar>("AbBarPasTr");
        // Counts every live-record request in the log, which connectEcu emptied, so after k
        // request ticks there should be exactly k.
        auto liveRequests = [this] {
            return std::count_if(line->written().begin(), line->written().end(), [](const auto &w) {
                return w.bytes == frame({ 0xAA, 0x05, 0x00, 0x00 });
            });
        };
        // -12 is written as 0xFFF4 through the unsigned cast. The bars must then show -12, so the
        // temperature is read as signed.
        const std::int16_t temps[] = { 55, 61, -12 };
        for (int k = 0; k < 3; ++k) {
            set16(rec::TempReducer, static_cast<std::uint16_t>(temps[k]));
            // Taken before the request tick: the bar must not change until the receive tick
            // decodes.
            const double before = bar->value();
            tick(); // request
            QCOMPARE(liveRequests(), k + 1);
            // Nothing else goes out but the error-memory read that the first decode after a connect makes.
            const auto others = std::count_if(line->written().begin(), line->written().end(),
                [](const auto &w) { return w.bytes[0] != 0xAA || (w.bytes[1] != 0x05 && w.bytes[1] != 0x02); });
            // Any frame other than AA 05 or AA 02 counts here, so a stray write on either tick
            // fails the test.
            QCOMPARE(others, 0);
            QCOMPARE(bar->value(), before);
            tick(); // receive and decode
            QCOMPARE(liveRequests(), k + 1);
            QCOMPARE(bar->value(), double(temps[k]));
            QCOMPARE(strip->value(), double(temps[k]));
        }
        // One accepted record per receive tick, three in all. Request ticks count nothing.
        QCOMPARE(state->session.polling.stats().accepted, std::uint64_t(3));
    }

    void hiddenPagesKeepTheirValuesWhileTheStripFollows()
    {
        connectEcu();
        set16(rec::TempReducer, 40);
        // The readings page is shown, so AbBarOdTR takes 40.
        decode();
        // With the parameters page shown, the readings page is hidden. Its bar is not refreshed,
        // but the strip keeps following the record.
        form->F3parameters1Click();
        set16(rec::TempReducer, 90);
        decode();
        // 40 is the value from before the page switch, while the strip already shows 90.
        QCOMPARE(child<TAbBar>("AbBarOdTR")->value(), 40.0);
        QCOMPARE(child<TAbBar>("AbBarPasTr")->value(), 90.0);
        // Switching back alone does not refresh the bar. The decode after it brings 90.
        form->F2readings1Click();
        decode();
        QCOMPARE(child<TAbBar>("AbBarOdTR")->value(), 90.0);
    }

    void readingsShowTheRecordInTheirUnits()
    {
        connectEcu();
        set16(rec::TempGas, 33);
        // The worked values give the scales: 1250 shows as 1.25, 2100 as 2.1 and 400 as 0.4, so
        // pressures are divided by 1000. The level raw 2000 is multiplied by 0.00122.
        set16(rec::PresDiff, 1250);
        set16(rec::GasPressure2, 2100);
        set16(rec::PresManifold, 400);
        set16(rec::LambdaRaw, 500);
        set16(rec::LevelRaw, 2000);
        // Records hold one 16-bit word per cylinder, so two bytes past InjPetrol1 is cylinder 2.
        // Cylinder 1 stays 0, as the last check confirms.
        set16(rec::InjPetrol1 + 2, 1000); // cylinder 2
        decode();
        QCOMPARE(child<TAbBar>("AbBarOdTg")->value(), 33.0);
        QCOMPARE(child<TAbBar>("AbBarPasTg")->value(), 33.0);
        // qFuzzyCompare is used only for non-zero expectations, as it cannot compare against 0.0.
        // Zeros are checked with QCOMPARE.
        QVERIFY(qFuzzyCompare(child<TAb180Meter>("Ab180MeterDIFP")->value(), 1.25));
        QVERIFY(qFuzzyCompare(child<TAb180Meter>("Ab180MeterPasDifP")->value(), 1.25));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarPasDifP")->value(), 1.25));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarPasAbs")->value(), 2.1));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarPasVacum")->value(), 0.4));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarOdRez")->value(), 2000 * 0.00122));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarPasLevel")->value(), 2000 * 0.00122));
        // The lambda bars take their range from the probe type: 0 ("n/c") gives 0 to 0 at connection.
        QCOMPARE(child<TAbBar>("AbBarLambda")->maximum(), 0.0);
        // The expected milliseconds come from the same TicksToMs and session time bases as the
        // window uses, so the test does not fix the conversion factor.
        const double ms = TicksToMs(1000, 1, state->session.timeBases);
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarOdInB2")->value(), ms));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarPasB2")->value(), ms));
        QVERIFY(qFuzzyCompare(child<TAbBar>("AbBarDiagInjB2")->value(), ms));
        // Cylinder 1's word was left 0, so its bar must show 0, not a neighbour's time.
        QCOMPARE(child<TAbBar>("AbBarOdInB1")->value(), 0.0);
    }

    void lambdaBarRangesFollowTheProbeType()
    {
        // Image byte 139 is set before connecting because the ranges are taken at connection time.
        // This value gives 0.6 to 1.8, where the previous test's 0 gave 0 to 0.
        ecu->image[139] = 3;
        connectEcu();
        QCOMPARE(child<TAbBar>("AbBarLambda")->minimum(), 0.6);
        QCOMPARE(child<TAbBar>("AbBarLambda")->maximum(), 1.8);
        QCOMPARE(child<TAbBar>("AbBarPasL")->maximum(), 1.8);
    }

    void statusLamp_data()
    {
        QTest::addColumn<int>("signalFlags");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pressureFlags");
        QTest::addColumn<int>("stateNumber");
        QTest::addColumn<bool>("flashing");
        QTest::addColumn<QString>("caption");
        // Rows show that the signal flags are checked first. With 0x00 or 0x0C the RPM/ignition
        // error shows whatever the mode, and only 0x04 lets the mode pick the caption.
        QTest::newRow("no speed signal") << 0x00 << 2 << 0 << 1 << true << "error RPM/IGN.";
        QTest::newRow("ignition error, gas") << 0x0C << 2 << 0 << 1 << true << "error RPM/IGN.";
        QTest::newRow("ignition error, petrol") << 0x0C << 0 << 0 << 1 << true << "error RPM/IGN.";
        QTest::newRow("petrol") << 0x04 << 0 << 0 << 0 << false << "gasoline";
        QTest::newRow("auto") << 0x04 << 1 << 0 << 0 << false << "auto";
        QTest::newRow("gas") << 0x04 << 2 << 0 << 0 << false << "gaz";
        // Mode 3 flashes as an error. The pressure flag chooses between "error pres." and plain
        // "error".
        QTest::newRow("pressure error") << 0x04 << 3 << 1 << 1 << true << "error pres.";
        QTest::newRow("other error") << 0x04 << 3 << 0 << 1 << true << "error";
    }
    void statusLamp()
    {
        QFETCH(int, signalFlags);
        QFETCH(int, mode);
        QFETCH(int, pressureFlags);
        QFETCH(int, stateNumber);
        QFETCH(bool, flashing);
        QFETCH(QString, caption);
        connectEcu();
        set8(rec::SignalFlags, static_cast<std::uint8_t>(signalFlags));
        // The mode sits from bit 7 of the word: mode 2 becomes 2 << 7 = 0x0100, written as bytes
        // 00 01.
        set16(rec::ModeWord, static_cast<std::uint16_t>(mode << 7));
        set8(rec::PressureFlags, static_cast<std::uint8_t>(pressureFlags));
        decode();
        auto *lamp = child<TAbLED>("AbLEDStatus");
        QCOMPARE(lamp->statusInt(), stateNumber);
        QCOMPARE(lamp->flashing(), flashing);
        QCOMPARE(lamp->caption(), caption);
    }

    void levelLamps_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("lit"); // lamps 0-4, after a decode of step 3 first
        // Step 0 lights only lamp 0, and steps 1 to 4 light lamps 1 up to the step.
        QTest::newRow("0") << 0 << "10000";
        QTest::newRow("1") << 1 << "01000";
        QTest::newRow("2") << 2 << "01100";
        QTest::newRow("3") << 3 << "01110";
        QTest::newRow("4") << 4 << "01111";
        // Steps above 4 leave the lamps as they were. That is why step 3 is decoded first: these
        // rows expect its pattern to remain.
        QTest::newRow("5 keeps") << 5 << "01110";
        QTest::newRow("7 keeps") << 7 << "01110";
    }
    void levelLamps()
    {
        QFETCH(int, step);
        QFETCH(QString, lit);
        connectEcu();
        // Level lamps run on every decode, whatever page is shown.
        form->F5diagnostic1Click();
        // The diagnostic page is shown, not the readings page, so the lamps on both the readings
        // page and the strip must update while hidden or not.
        set8(rec::LevelStep, 3);
        decode();
        set8(rec::LevelStep, static_cast<std::uint8_t>(step));
        decode();
        for (int k = 0; k < 5; ++k) {
            const bool on = lit[k] == QLatin1Char('1');
            // The readings lamps are numbered 0 to 4 and the strip's 1 to 5 (with "Led" in their
            // name), so k + 1 pairs them.
            QCOMPARE(child<TAbLED>(qPrintable(QStringLiteral("AbLEDOdPoz%1").arg(k)))->isChecked(), on);
            QCOMPARE(child<TAbLED>(qPrintable(QStringLiteral("AbLedPasLev%1").arg(k + 1)))->isChecked(), on);
        }
    }

    void workTimeOnTheAdvancedParameterPage()
    {
        connectEcu();
        // 3725 s is 1 h 2 min 5 s (3600 + 120 + 5). The gas time of 0 shows as 0h : 0m : 0s.
        set32(rec::PetrolWorkTime, 3725);
        set32(rec::GasWorkTime, 0);
        // TabSheet21 is the selected sub-page: the label is not refreshed.
        decode();
        auto *label = child<QLabel>("LabelWorkTime");
        // The label stays empty while TabSheet21 is shown, as no decode has filled it yet.
        QVERIFY(label->text().isEmpty());
        // Index 1 is TabSheet22, the second parameter sub-page, and the next decode fills the
        // label there.
        child<QTabWidget>("PageControlParametry")->setCurrentIndex(1);
        decode();
        const QChar dp = QLatin1Char(systemDecimalPoint());
        QString expected = QStringLiteral("work time gasoline: [ 1h : 2m : 5s ] gaz: [ 0h : 0m : 0s ] 99#97/0#00 %");
        // Each '#' stands for the system decimal point, so the expected text matches under any
        // locale.
        expected.replace(QLatin1Char('#'), dp);
        QCOMPARE(label->text(), expected);
    }

    void returnTimeAndHeatTime()
    {
        connectEcu();
        // 125 is shown as 12.5 and 37 as 3.7, both with one decimal, so the record holds tenths.
        set16(rec::ReturnTime, 125);
        set16(rec::HeatTime, 37);
        decode();
        // The return-time edit is refreshed at once, while the heating edit waits for its section.
        QCOMPARE(child<QLineEdit>("EditTimeBackViz")->text(), expectedFixed(12.5, 1));
        // The heating group is closed: its edit is not refreshed until the section is opened.
        QVERIFY(child<QLineEdit>("EditHeatWizTime")->text().isEmpty());
        auto *toggle = child<QLabel>("LabelAdvR5");
        QCOMPARE(toggle->text(), QStringLiteral("- >>>>"));
        // A click on the label toggles the section: the arrows turn and GroupBoxAdv6 is shown.
        // Only the decode after that fills the edit.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), QStringLiteral("- <<<<"));
        QVERIFY(!child<QWidget>("GroupBoxAdv6")->isHidden());
        decode();
        QCOMPARE(child<QLineEdit>("EditHeatWizTime")->text(), expectedFixed(3.7, 1));
    }

    void obdValuesAndFuelTrims()
    {
        connectEcu();
        // The live record's short trim byte. The same value is also fed through the OBD area
        // below, and both edits are expected to read 12.5.
        set8(rec::ObdShortTrim, 0x90);
        // Byte 0x01 at offset 4 makes the first value supported, which enables CheckBox1.
        // CheckBox2 stays disabled, and the long trim stays "n/a".
        feedObd(4, { 0x01, 0x00, 0x00, 0x00 });
        // Offset 36 carries the first value's data, shown in EditOdb1 with two decimals.
        feedObd(36, { 0x90, 0x00, 0x00, 0x00 });
        QVERIFY(child<QCheckBox>("CheckBox1")->isEnabled());
        QVERIFY(!child<QCheckBox>("CheckBox2")->isEnabled());
        QCOMPARE(child<QCheckBox>("CheckBox1")->text(), QStringLiteral("ShortTrim1 [%]"));
        QCOMPARE(child<QLineEdit>("EditOdb1")->text(), expectedFixed(12.5, 2));
        QCOMPARE(child<QLineEdit>("EditObdKST")->text(), expectedFixed(12.5, 2));
        QCOMPARE(child<QLineEdit>("EditObdKLT")->text(), QStringLiteral("n/a"));
        // The value stops being supported: its edit keeps the last text, the trim shows "n/a".
        feedObd(4, { 0x00, 0x00, 0x00, 0x00 });
        QVERIFY(!child<QCheckBox>("CheckBox1")->isEnabled());
        QCOMPARE(child<QLineEdit>("EditOdb1")->text(), expectedFixed(12.5, 2));
        QCOMPARE(child<QLineEdit>("EditObdKST")->text(), QStringLiteral("n/a"));
    }

    void actualObdCorrection()
    {
        connectEcu();
        // -57 is written as 0xFFC7. The expected -5.70 shows that the word is read as signed
        // tenths.
        set16(rec::ObdCorrection, static_cast<std::uint16_t>(-57));
        decode();
        // Two decimals here, where the return time used one.
        QCOMPARE(child<QLineEdit>("EditActualCorrObd")->text(), expectedFixed(-5.7, 2));
    }

    void canStatusLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Status 0x09 and 0x34 each give a numbered prefix with the CAN text. 0x0E gives only the
        // three flags, with no prefix.
        QTest::newRow("0x09") << 0x09 << "1:CAN 250k/29b |ConOK:1|ConFail:0|ReadPid:0|";
        QTest::newRow("0x34") << 0x34 << "4: CAN n/a |ConOK:0|ConFail:1|ReadPid:1|";
        QTest::newRow("mode 6") << 0x0E << "|ConOK:1|ConFail:0|ReadPid:0|";
    }
    void canStatusLine()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        connectEcu();
        // The line is the same from decode to decode, it never grows.
        for (int i = 0; i < 3; ++i) {
            // Offset 12 of the OBD area carries the CAN status byte. Feeding it three times must
            // give the same text each time.
            feedObd(12, { static_cast<std::uint8_t>(status), 0, 0, 0 });
            QCOMPARE(child<QLineEdit>("EditCanStatus")->text(), text);
        }
    }

    // --- Injector and mode controls --------------------------------------------------------------

    void gasSwitchesShowActiveAndNotCutOff()
    {
        connectEcu();
        // The low byte 0x0F marks cylinders 1 to 4, and the high byte 0x02 (the cut-off mask, per
        // the comment further down) marks cylinder 2. 0x0F without 0x02 is 0x0D, which gives the
        // pattern 10110000 below.
        set16(rec::GasCutOffWord, 0x020F);
        // Cylinder n gets 500 + 100n ticks (600 to 1300). Cylinders not shown as on must still
        // read 0, whatever time the record holds.
        for (int n = 1; n <= 8; ++n)
            set16(rec::InjGas1 + 2 * (n - 1), static_cast<std::uint16_t>(500 + 100 * n));
        // 0x81 sets bits 0 and 7, so only cylinders 1 and 8 light their petrol switches on all
        // three pages.
        set8(rec::PetrolStateMask, 0x81);
        decode();
        const QString pattern = QStringLiteral("10110000");
        for (int n = 1; n <= 8; ++n) {
            const bool on = pattern[n - 1] == QLatin1Char('1');
            const double ms = on ? TicksToMs(500 + 100 * n, 1, state->session.timeBases) : 0.0;
            for (const char *group : { "AbColBitBtnGoff", "AbColBitBtnDiagGoff" })
                QCOMPARE(child<TAbColBitBtn>(qPrintable(QString::fromLatin1(group) + QString::number(n)))->isOn(), on);
            for (const char *group : { "AbBarOdInG", "AbBarDiagInjG", "AbBarPasG" }) {
                const double v = child<TAbBar>(qPrintable(QString::fromLatin1(group) + QString::number(n)))->value();
                // An absolute tolerance instead of qFuzzyCompare, because the off cylinders expect
                // exactly 0.0.
                QVERIFY2(qAbs(v - ms) < 1e-6, qPrintable(QStringLiteral("%1%2 %3").arg(group).arg(n).arg(v)));
            }
            const bool petrol = n == 1 || n == 8;
            for (const char *group : { "AbColBitBtnEmu", "AbColBitBtnDiagEmu", "AbColBitBtnPasEmu" })
                QCOMPARE(
                    child<TAbColBitBtn>(qPrintable(QString::fromLatin1(group) + QString::number(n)))->isOn(), petrol);
        }
        // The switch text follows its state: "on" for cylinder 1, "off" for cylinder 2.
        QCOMPARE(child<TAbColBitBtn>("AbColBitBtnGoff1")->currentText(), QStringLiteral("on"));
        QCOMPARE(child<TAbColBitBtn>("AbColBitBtnGoff2")->currentText(), QStringLiteral("off"));
    }

    void clickOnGasSwitchTwoSendsTheToggledCutOffMask_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("readings") << "AbColBitBtnGoff2";
        QTest::newRow("diagnostic") << "AbColBitBtnDiagGoff2";
    }
    void clickOnGasSwitchTwoSendsTheToggledCutOffMask()
    {
        QFETCH(QString, control);
        connectEcu();
        // Cylinder 2's cut-off bit is set, so its switch shows off before the click, and the click
        // must clear that bit.
        set16(rec::GasCutOffWord, 0x020F);
        decode();
        if (control.contains(QStringLiteral("Diag")))
            form->F5diagnostic1Click();
        auto *button = form->findChild<TAbColBitBtn *>(control);
        QVERIFY(button && !button->isOn());
        line->clearLog();
        QTest::mouseClick(button, Qt::LeftButton);
        // The six bytes are the frame of 65 00 00 0F: the cut-off byte goes from 0x02 to 0x00, and
        // 0x0F is sent back unchanged.
        QCOMPARE(lastFrame(), (std::vector<std::uint8_t> { 0x65, 0x00, 0x00, 0x0F, 0x1E, 0xF0 }));
        // The switch shows only what the controller reports.
        QVERIFY(!button->isOn());
    }

    void twoQuickClicksOnPetrolSwitchThreeSendMasksDifferingInBitTwo()
    {
        connectEcu();
        // 0x5A is the high byte, sent back unchanged. 0x21 is the petrol override mask, in which
        // switch 3 owns bit 2 (0x04).
        set16(rec::PetrolOverrideWord, 0x5A21);
        decode();
        line->clearLog();
        QTest::mouseClick(child<TAbColBitBtn>("AbColBitBtnPasEmu3"), Qt::LeftButton);
        QTest::mouseClick(child<TAbColBitBtn>("AbColBitBtnEmu3"), Qt::LeftButton);
        QCOMPARE(line->written().size(), std::size_t(2));
        // The first click sends 0x21 ^ 0x04 = 0x25.
        QCOMPARE(line->written()[0].bytes, frame({ 0x75, 0x00, 0x5A, 0x25 }));
        // The second click, with no decode between, toggles the mask the first click sent, back to
        // 0x21, not the stale record's value.
        QCOMPARE(line->written()[1].bytes, frame({ 0x75, 0x00, 0x5A, 0x21 }));
        // The next decode shows the controller's own view again.
        decode();
        // The record still says 0x21, and after the decode the session's mask is the controller's
        // again.
        QCOMPARE(state->session.live.petrolOverrideMask(), std::uint8_t(0x21));
    }

    void modeCommands_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("isMenu");
        QTest::addColumn<int>("command");
        // The commands per mode are 0x53 petrol, 0x52 auto and 0x51 propane, and each button and
        // its menu item must send the same one.
        QTest::newRow("petrol button") << "AbColBitBtnPasBenzyna" << false << 0x53;
        QTest::newRow("auto button") << "AbColBitBtnPasAutomat" << false << 0x52;
        QTest::newRow("propane button") << "AbColBitBtnPasGaz" << false << 0x51;
        QTest::newRow("petrol menu") << "petro1" << true << 0x53;
        QTest::newRow("auto menu") << "auto1" << true << 0x52;
        QTest::newRow("propane menu") << "propane1" << true << 0x51;
    }
    void modeCommands()
    {
        QFETCH(QString, control);
        QFETCH(bool, isMenu);
        QFETCH(int, command);
        connectEcu();
        if (isMenu) {
            form->findChild<QAction *>(control)->trigger();
        } else {
            auto *b = form->findChild<TAbColBitBtn *>(control);
            QTest::mouseClick(b, Qt::LeftButton);
            // The mode button does not latch on a click: its state comes from the controller.
            QVERIFY(!b->isOn());
        }
        // One click sends exactly one frame, whose last three bytes are zero.
        QCOMPARE(line->written().size(), std::size_t(1));
        QCOMPARE(lastFrame(), frame({ static_cast<std::uint8_t>(command), 0x00, 0x00, 0x00 }));
    }

    // All 40 injector switches: each toggles the bit of its own cylinder. The handler of the same
    // cylinder, run right after the click, toggles it back, so the next switch starts from the same
    // mask again and a switch wired to another cylinder's handler shows.
    void everyInjectorSwitchActsOnItsOwnCylinder_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("gas");
        // Five groups of eight switches: the three petrol groups toggle the override mask, the two
        // gas groups the cut-off mask.
        QTest::newRow("readings petrol") << "AbColBitBtnEmu" << false;
        QTest::newRow("strip petrol") << "AbColBitBtnPasEmu" << false;
        QTest::newRow("diagnostic petrol") << "AbColBitBtnDiagEmu" << false;
        QTest::newRow("readings gas") << "AbColBitBtnGoff" << true;
        QTest::newRow("diagnostic gas") << "AbColBitBtnDiagGoff" << true;
    }
    void everyInjectorSwitchActsOnItsOwnCylinder()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, gas);
        connectEcu();
        set16(rec::GasCutOffWord, 0x020F);
        set16(rec::PetrolOverrideWord, 0x5A21);
        decode();
        if (prefix.contains(QStringLiteral("Diag")))
            form->F5diagnostic1Click();
        // The gas cut-off mask travels in the high data byte, the petrol override mask in the low one.
        auto expected = [gas](int toggled) {
            // For n = 3, toggled is 0x04: a gas frame carries 0x02 ^ 0x04 = 0x06 in its high byte,
            // a petrol frame 0x21 ^ 0x04 = 0x25 in its low byte.
            return gas ? frame({ 0x65, 0x00, static_cast<std::uint8_t>(0x02 ^ toggled), 0x0F })
                       : frame({ 0x75, 0x00, 0x5A, static_cast<std::uint8_t>(0x21 ^ toggled) });
        };
        for (int n = 1; n <= 8; ++n) {
            auto *button = child<TAbColBitBtn>(qPrintable(prefix + QString::number(n)));
            line->clearLog();
            QTest::mouseClick(button, Qt::LeftButton);
            // Exactly one frame per click.
            QCOMPARE(line->written().size(), std::size_t(1));
            QCOMPARE(lastFrame(), expected(1 << (n - 1)));
            // Calling cylinder n's handler directly toggles the same bit back, which restores the
            // starting mask for the next switch.
            if (gas)
                form->AbColBitBtnGoffClick(n);
            else
                form->AbColBitBtnEmuClick(n);
            QCOMPARE(lastFrame(), expected(0));
        }
    }

    // A focused text field keeps the keys it edits with: Ctrl+A selects its text and the fuel mode
    // stays as it is. Keys it does not edit with stay the window's: Ctrl+L is still "->propane".
    void ctrlAInAFocusedTextFieldSelectsItsText_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::newRow("line edit") << "test line edit";
        QTest::newRow("read-only line edit") << "EditTimeBackViz";
        QTest::newRow("spin edit") << "AbNumSpinWzbogacenieGlowne";
        QTest::newRow("editable combo box") << "ComboBoxTempSw";
    }
    void ctrlAInAFocusedTextFieldSelectsItsText()
    {
        QFETCH(QString, editor);
        connectEcu();
        QWidget *target = nullptr;
        QLineEdit *edit = nullptr;
        if (editor == QLatin1String("test line edit")) {
            // Parented to PanelO3 so that it sits in the main window, whose key handling is under
            // test, and is freed with its parent.
            edit = new QLineEdit(QStringLiteral("some text"), child<QWidget>("PanelO3"));
            edit->show();
            target = edit;
        } else if (editor == QLatin1String("EditTimeBackViz")) {
            form->F3parameters1Click();
            edit = child<QLineEdit>("EditTimeBackViz");
            edit->setText(QStringLiteral("12.5"));
            target = edit;
        } else if (editor == QLatin1String("AbNumSpinWzbogacenieGlowne")) {
            form->F4adjustment1Click();
            auto *spin = child<TAbNumSpin>("AbNumSpinWzbogacenieGlowne");
            target = spin;
            // The spin's inner QLineEdit, found by type, is the editor whose selection is checked.
            edit = spin->spinBox()->findChild<QLineEdit *>();
        } else {
            form->F3parameters1Click();
            QTest::mouseClick(child<QLabel>("LabelParP4"), Qt::LeftButton); // open "4.Switch to propane"
            auto *combo = child<QComboBox>("ComboBoxTempSw");
            // The combo is made editable here so that it has a line edit to select in.
            combo->setEditable(true);
            combo->setEditText(QStringLiteral("25"));
            target = combo;
            edit = combo->lineEdit();
        }
        QVERIFY(edit && !edit->text().isEmpty());
        // Focus and shortcuts reach only an active window, so the test waits until the window is
        // active before focusing.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        target->setFocus(Qt::TabFocusReason);
        // A spin box or a combo box keeps the focus itself and hands the keys to its line edit.
        QWidget *focused = QApplication::focusWidget();
        // The focus may stay on the spin box or combo box itself, as long as the edit is inside
        // it.
        QVERIFY(focused && (focused == edit || focused->isAncestorOf(edit)));
        edit->deselect(); // focusing by the tab key selected the text
        line->clearLog();
        // The spy proves that the "-> auto" action did not fire. The empty log proves that nothing
        // was sent either.
        QSignalSpy autoTriggered(child<QAction>("auto1"), &QAction::triggered);
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(autoTriggered.count(), 0);
        QVERIFY(line->written().empty());
        QCOMPARE(edit->selectedText(), edit->text());
        // Ctrl+L is no key of the field's: the window switches to propane.
        QSignalSpy propaneTriggered(child<QAction>("propane1"), &QAction::triggered);
        QTest::keyClick(focused, Qt::Key_L, Qt::ControlModifier);
        // Ctrl+L reaches the window's action exactly once, and its frame 0x51 is the only write.
        QCOMPARE(propaneTriggered.count(), 1);
        QCOMPARE(line->written().size(), std::size_t(1));
        QCOMPARE(lastFrame(), frame({ 0x51, 0x00, 0x00, 0x00 }));
        QCOMPARE(autoTriggered.count(), 0);
    }

    // Where the focus is in no text field, Ctrl+A is "-> auto".
    void ctrlAOutsideATextFieldSwitchesToAuto_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("combo box") << "ComboBoxInjTyp";
        QTest::newRow("map grid") << "StringGridMapa";
        QTest::newRow("page control") << "PageControl1";
    }
    void ctrlAOutsideATextFieldSwitchesToAuto()
    {
        QFETCH(QString, control);
        connectEcu();
        // The target's page is brought up first, so the control is shown when it takes the focus.
        if (control == QLatin1String("ComboBoxInjTyp"))
            form->F3parameters1Click();
        else if (control == QLatin1String("StringGridMapa"))
            form->F7advancedmap1Click();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *target = child<QWidget>(qPrintable(control));
        target->setFocus(Qt::TabFocusReason);
        QWidget *focused = QApplication::focusWidget();
        // The focus may land on a child of the target rather than the target itself, so either is
        // accepted.
        QVERIFY(focused && (focused == target || target->isAncestorOf(focused)));
        line->clearLog();
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(line->written().size(), std::size_t(1));
        QCOMPARE(lastFrame(), frame({ 0x52, 0x00, 0x00, 0x00 }));
    }

    // Ctrl+Z in a spin edit holding typing of its own undoes the typing and sends nothing. Once the
    // typed value is taken (Enter sent it), the field has nothing of its own left: Ctrl+Z is the
    // window's Undo and takes the value back in the controller.
    void ctrlZUndoesTheTypingInAFieldBeforeTheController()
    {
        // Bytes 340 and 341 hold 1150, little-endian. The numbers show the scaling: 1150 shows as
        // 15, and 18 typed is sent as 1180.
        ecu->image[340] = 1150 & 0xFF, ecu->image[341] = 1150 >> 8; // main enrichment 15 %
        connectEcu();
        form->F4adjustment1Click();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *spin = child<TAbNumSpin>("AbNumSpinWzbogacenieGlowne");
        QLineEdit *edit = spin->spinBox()->findChild<QLineEdit *>();
        spin->setFocus(Qt::TabFocusReason);
        const QString shown = edit->text();
        QSignalSpy undone(child<QAction>("undo1"), &QAction::triggered);
        edit->selectAll();
        QTest::keyClicks(spin->spinBox(), QStringLiteral("18"));
        // Ctrl+Z is pressed at most three times, stopping as soon as the text is back to what was
        // shown.
        for (int i = 0; i < 3 && edit->text() != shown; ++i)
            QTest::keyClick(spin->spinBox(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), shown);
        // Undo inside the field does not reach the window's undo action, and nothing is sent.
        QCOMPARE(undone.count(), 0);
        QVERIFY(line->written().empty());

        edit->selectAll();
        QTest::keyClicks(spin->spinBox(), QStringLiteral("18"));
        // Return takes the typed 18 and writes image word 170, the word over bytes 340 and 341,
        // with 1180.
        QTest::keyClick(spin->spinBox(), Qt::Key_Return);
        QCOMPARE(lastFrame(), bytesOf(imageWordFrame(170, 1180)));
        // The field now has no typing of its own left to undo. Ctrl+Z goes to the window's undo1,
        // which sends 1150 back, shows 15 again and leaves the focus on the spin box.
        QTest::keyClick(spin->spinBox(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.count(), 1);
        QCOMPARE(lastFrame(), bytesOf(imageWordFrame(170, 1150)));
        QCOMPARE(spin->value(), 15.0);
        QVERIFY(spin->spinBox()->hasFocus());
    }

    // The guard belongs to the window: in another window Ctrl+A still selects all.
    void ctrlAInAnotherWindowStillSelectsAll()
    {
        // A separate top-level window that owns its edit. The main window's key handling must not
        // reach it.
        QWidget other;
        auto *edit = new QLineEdit(QStringLiteral("some text"), &other);
        other.show();
        // Made active explicitly, so that Ctrl+A arrives while another window is the active one.
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        edit->setFocus(Qt::TabFocusReason);
        edit->deselect();
        QSignalSpy triggered(child<QAction>("auto1"), &QAction::triggered);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 0);
        QCOMPARE(edit->selectedText(), QStringLiteral("some text"));
    }

    void cutOffLamps()
    {
        connectEcu();
        // 0x22 sets bits 1 and 5, which light only the lamps of cylinders 2 and 6.
        set8(rec::CutOffStateMask, 0x22);
        decode();
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(child<TAbLED>(qPrintable(QStringLiteral("AbLEDcut%1").arg(n)))->isChecked(), n == 2 || n == 6);
    }

    void sequenceVisualisation_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QList<int>>("cylinders"); // by row
        QTest::addColumn<QList<int>>("columns");
        // Cylinders 1 and 3 hold 10, 5 and 7 hold 20, 2 and 4 hold 30, 6 and 8 hold 40. Rows
        // follow rising value, then cylinder number, and each new value moves one column right, so
        // the rows are 1,3,5,7,2,4,6,8 in columns 0,0,1,1,2,2,3,3.
        QTest::newRow("pairs") << QList<int> { 10, 30, 10, 30, 20, 40, 20, 40 } << QList<int> { 1, 3, 5, 7, 2, 4, 6, 8 }
                               << QList<int> { 0, 0, 1, 1, 2, 2, 3, 3 };
        QTest::newRow("equal") << QList<int> { 7, 7, 7, 7, 7, 7, 7, 7 } << QList<int> { 1, 2, 3, 4, 5, 6, 7, 8 }
                               << QList<int> { 0, 0, 0, 0, 0, 0, 0, 0 };
    }
    void sequenceVisualisation()
    {
        QFETCH(QList<int>, values);
        QFETCH(QList<int>, cylinders);
        QFETCH(QList<int>, columns);
        connectEcu();
        form->F5diagnostic1Click();
        for (int n = 0; n < 8; ++n)
            set16(rec::Sequence1 + 2 * n, static_cast<std::uint16_t>(values[n]));
        decode();
        auto *grid = child<SequenceGrid>("StringGridSequenceType");
        // Eight columns of 20 pixels and eight rows of 28, plus one pixel of border line on each
        // axis.
        QCOMPARE(grid->size(), QSize(8 * 20 + 1, 8 * 28 + 1));
        const QImage image = grid->grab().toImage();
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                // Only the row's own column holds its cylinder. Every other cell must hold 0.
                const int expected = columns[r] == c ? cylinders[r] : 0;
                QCOMPARE(grid->cellCylinder(c, r), expected);
                // Right-hand edge of the cell, clear of the number: maroon when marked, white otherwise.
                const QColor px = image.pixelColor(c * 20 + 18, r * 28 + 20);
                // The pixel sampled is at (c * 20 + 18, r * 28 + 20) inside the cell.
                QCOMPARE(px, expected ? SequenceGrid::cellColor() : QColor(Qt::white));
            }
        }
    }

    // --- Navigation and layout -------------------------------------------------------------------

    void f6FromTheReadingsPageOpensTheMappingSubPage()
    {
        // The sub-page is set to the advanced map first, so F6 has to reset it to the mapping page
        // (index 0) and not only switch the main page.
        child<QTabWidget>("PageControlNastawy")->setCurrentIndex(1);
        form->F2readings1Click();
        QCOMPARE(child<QTabWidget>("PageControl1")->currentIndex(), 0);
        child<QAction>("F6mapping1")->trigger();
        QCOMPARE(child<QTabWidget>("PageControl1")->currentIndex(), 2);
        QCOMPARE(child<QTabWidget>("PageControlNastawy")->currentIndex(), 0);
        child<QAction>("F7advancedmap1")->trigger();
        QCOMPARE(child<QTabWidget>("PageControlNastawy")->currentIndex(), 1);
    }

    void statusLampClickOpensTheDiagnosticPage()
    {
        // Index 3 of PageControl1 is TabSheet4, "[F5]diagnostic".
        QTest::mouseClick(child<TAbLED>("AbLEDStatus"), Qt::LeftButton);
        QCOMPARE(child<QTabWidget>("PageControl1")->currentIndex(), 3);
    }

    void resizeBelowTheLimitSnapsAndRecentres()
    {
        // The move away from centre proves that the later centring is done by the snap.
        form->move(10, 10);
        // 350 is below the 400-pixel width limit. The width snaps to 400 and the requested height
        // of 500 is not applied, so 650 stays.
        form->resizeOuter(350, 500);
        // The snap is checked with QTRY, which processes events until the width arrives or the
        // timeout passes.
        QTRY_COMPARE(form->frameGeometry().width(), 400);
        QCOMPARE(form->frameGeometry().height(), 650); // the requested resize is refused
        const QRect area = form->screen()->availableGeometry();
        QCOMPARE(form->frameGeometry().x(), area.x() + (area.width() - form->frameGeometry().width()) / 2);
        QCOMPARE(form->frameGeometry().y(), area.y() + (area.height() - form->frameGeometry().height()) / 2);
        // Now the height of 200 is below its 300 limit: it snaps to 300, and the width stays 400
        // instead of taking 600.
        form->resizeOuter(600, 200);
        QTRY_COMPARE(form->frameGeometry().height(), 300);
        QCOMPARE(form->frameGeometry().width(), 400);
    }

    void panelWidthsFollowTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("strip");
        QTest::addColumn<int>("o1");
        QTest::addColumn<int>("o2");
        // At 809 the strip, PanelO1 and PanelO2 are 196, 180 and 240 wide. The rows at 1600 and
        // 2000 show that the strip grows more slowly than the other two.
        QTest::newRow("809") << 809 << 196 << 180 << 240;
        QTest::newRow("1600") << 1600 << 372 << 355 << 470;
        QTest::newRow("2000") << 2000 << 392 << 444 << 588;
    }
    void panelWidthsFollowTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, strip);
        QFETCH(int, o1);
        QFETCH(int, o2);
        form->resizeOuter(width, 650);
        QTRY_COMPARE(form->frameGeometry().width(), width);
        QCOMPARE(child<QWidget>("PanelPasek")->width(), strip);
        QCOMPARE(child<QWidget>("PanelO1")->width(), o1);
        QCOMPARE(child<QWidget>("PanelO2")->width(), o2);
        auto *page = child<QWidget>("TabSheet1");
        auto *o3 = child<QWidget>("PanelO3");
        // PanelO3 starts right where PanelO1 and PanelO2 end together.
        QCOMPARE(o3->x(), o1 + o2);
        // PanelO3's width comes from the layout rule, given the window width, the page width and
        // the space already taken.
        const int expectedO3 = layout::panelO3Width(width, page->width(), o1 + o2);
        QCOMPARE(o3->width(), expectedO3);
        // At the default width PanelO3 is 176 wide. At the wider sizes it reaches the page's last
        // column.
        if (width == 809)
            QCOMPARE(o3->width(), 176);
        else
            QCOMPARE(o3->geometry().right(), page->width() - 1);
        // The meters in PanelO1, by their rules.
        auto *panel = child<QWidget>("PanelO1");
        const layout::MeterRects m = layout::panelO1Meters(panel->width(), panel->height());
        QCOMPARE(child<TAb270Meter>("Ab270MeterRPM")->geometry(), QRect(m.rpm.x, m.rpm.y, m.rpm.w, m.rpm.h));
        QCOMPARE(child<TAb180Meter>("Ab180MeterDIFP")->geometry(), QRect(m.difp.x, m.difp.y, m.difp.w, m.difp.h));
        // The strip's panels, by their rules; PanelV7 takes the rest.
        const int h = child<QWidget>("PanelPasek")->height();
        // The rule gives five heights for the strip's height. Panels are stacked from y = 0 in the
        // order V2, V4, V5, V6, V1.
        const std::array<int, 5> heights = layout::stripPanelHeights(h);
        const char *names[5] = { "PanelV2", "PanelV4", "PanelV5", "PanelV6", "PanelV1" };
        int y = 0;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(child<QWidget>(names[i])->geometry(), QRect(0, y, strip, heights[static_cast<std::size_t>(i)]));
            y += heights[static_cast<std::size_t>(i)];
        }
        // PanelV7 takes whatever height the five panels leave.
        QCOMPARE(child<QWidget>("PanelV7")->geometry(), QRect(0, y, strip, h - y));
    }

    // --- Closing ---------------------------------------------------------------------------------

    void closingWhileNotConnectedRaisesNothingAndSendsNothing()
    {
        // The cast holds because main creates a KelvaneApplication before running the tests.
        auto *app = static_cast<KelvaneApplication *>(QCoreApplication::instance());
        const int before = app->exceptionsShown();
        // The timer is started so that the close can be seen stopping it.
        form->timer()->start();
        QVERIFY(form->close());
        QVERIFY(!form->timer()->isActive());
        // Closing also clears the window's layout flag.
        QVERIFY(!form->layoutFlag());
        QVERIFY(!state->session.conn.Connected);
        // The port was never opened, and closing writes nothing to the line.
        QCOMPARE(state->session.linkState.PortOpen, std::uint8_t(0));
        QVERIFY(line->written().empty());
        // The count of shown exceptions must not change during the close.
        QCOMPARE(app->exceptionsShown(), before);
    }

    void closingWhileConnectedClosesThePort()
    {
        connectEcu();
        // Exactly one handle is open after the connection, and the close must release it.
        QCOMPARE(line->openHandles(), 1);
        QVERIFY(form->close());
        QVERIFY(!state->session.conn.Connected);
        QCOMPARE(line->openHandles(), 0);
    }

    // --- Exceptions and timers --------------------------------------------------------------------

    void anExceptionInAHandlerIsShownAndTheProgramGoesOn()
    {
        // A reference to the rig's list, which grows each time the application shows an exception.
        const QStringList &shown = rig.user.exceptions;
        // A handler on the polling timer that throws: the tick after it still runs.
        QMetaObject::Connection c = connect(
            form->timer(), &QTimer::timeout, this, [] { throw std::runtime_error("injector table out of range"); });
        // Each timeout runs the window's tick and the throwing slot. At least three shown
        // exceptions prove that the timer kept firing after the first throw.
        form->timer()->start();
        QTRY_VERIFY(shown.size() >= 3);
        QCOMPARE(shown.first(), QStringLiteral("injector table out of range"));
        QVERIFY(form->timer()->isActive());
        // Disconnected before the stop so that no further throws come in.
        disconnect(c);
        form->timer()->stop();
        // Ticks kept running: the lamp was set on each of them.
        QCOMPARE(child<TAbLED>("AbLEDStatus")->caption(), QStringLiteral("error COMx"));
    }

    void aScanThatThrowsLeavesTheTimerRunningAndTheCursorRestored()
    {
        // The device is replaced by one whose responder throws on any write, so the scan fails
        // partway through.
        line->removeDevice(Device);
        line->addDevice(Device, [](const std::vector<std::uint8_t> &, int) -> std::vector<ScriptedSerial::Delivery> {
            throw std::runtime_error("line fault");
        });
        form->timer()->start();
        // Called directly, the handler lets the exception out. The checks after it show the state
        // it leaves on that path.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, form->F10autoconnect1Click());
        // The scanning flag is cleared, the polling timer still runs, and no override cursor is
        // left set.
        QVERIFY(!form->scanning());
        QVERIFY(form->timer()->isActive());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        form->timer()->stop();
    }

    void anExceptionWithoutAMessageIsShownToo()
    {
        // A non-standard exception, an int, thrown from a timer callback.
        const QStringList &shown = rig.user.exceptions;
        bool after = false;
        QTimer::singleShot(0, this, [] { throw 42; });
        // The second single shot fires after the throwing one, so once `after` is true the first
        // exception has been handled.
        QTimer::singleShot(5, this, [&after] { after = true; });
        QTRY_VERIFY(after);
        // An exception with no message is shown as "Unknown exception", and only once.
        QCOMPARE(shown, QStringList { QStringLiteral("Unknown exception") });
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the test object and be a KelvaneApplication, as the
    // tests cast the instance to that type.
    KelvaneApplication app(argc, argv);
    TstMainWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow.moc"
