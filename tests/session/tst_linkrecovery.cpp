// A lost link on the scripted line: polling notices a vanished device or a run of rejected replies
// and stops sending; recovery tries the same port about once a second (counted on the virtual
// clock, never in a busy loop), at once when the device comes back, other ports after a while. A
// controller found again is polled at once; its image is read between the polls that follow,
// beside the session's, which is left alone; from the loss until the compare is settled no write
// reaches the controller.
#include "../support/FakeEcu.h"
#include "ControllerSession.h"
#include "ImageUpload.h"
#include "LinkRecovery.h"
#include "ScriptedSerial.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace kelvane;

namespace {

const std::string Com1 = "/dev/ttyFAKE1";
const std::string Com2 = "/dev/ttyFAKE2";

struct CountingView : PollingView {
    int lost = 0, decoded = 0;
    void showNotConnected() override { }
    void showDecoded(const DecodeResult &) override { ++decoded; }
    void showLinkLost() override { ++lost; }
};

struct NullUploadView : UploadView {
    void setProgress(int, int) override { }
    void showMessage(const std::string &) override { }
    void showImage() override { }
};

struct NullView : ConnectionView {
    void setCaption(const std::string &) override { }
    void showMessage(const std::string &) override { }
    void setProgress(int, int) override { }
    void showImage() override { }
};

ImageBytes patterned(int seed)
{
    ImageBytes b {};
    for (int i = 0; i < ImageSize; ++i)
        b[std::size_t(i)] = std::uint8_t((i * 13 + seed) & 0xFF);
    return b;
}

} // namespace

class TstLinkRecovery : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedSerial> line;
    std::unique_ptr<ControllerSession> session;
    std::unique_ptr<test::FakeEcu> ecu;
    CountingView view;

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            session->polling.tick(view);
            line->advance(PollIntervalMs);
        }
    }
    int framesWritten() const { return static_cast<int>(line->written().size()); }
    // Timer ticks with the recovery's step after each, as the window and the command line run them;
    // until `until` says stop or `limitMs` of virtual time went by. Returns the last step's result.
    RecoveryResult run(LinkRecovery &recovery, double limitMs, const std::function<bool(RecoveryResult)> &until)
    {
        const double start = line->now();
        RecoveryResult r = RecoveryResult::NotDue;
        while (line->now() - start < limitMs) {
            if (recovery.phase() == RecoveryPhase::Looking)
                r = recovery.attempt(line->now());
            else {
                session->polling.tick(view);
                r = recovery.afterPoll(line->now());
            }
            line->advance(PollIntervalMs);
            if (until(r))
                break;
        }
        return r;
    }
    // What went out to the controller after frame `from`: 'L' a live request, 'B' an image block
    // request, 'W' anything else (writes, commands).
    QString frameKinds(std::size_t from) const
    {
        QString kinds;
        const auto &w = line->written();
        for (std::size_t i = from; i < w.size(); ++i) {
            const auto &b = w[i].bytes;
            const bool request = b.size() == 6 && b[0] == proto::code(proto::Command::Request);
            if (request && b[1] == proto::code(proto::Request::Live))
                kinds += QLatin1Char('L');
            else if (request && b[1] == proto::code(proto::Request::ImageBlock))
                kinds += QLatin1Char('B');
            else if (b.size() == 6 && b[0] != proto::code(proto::Command::Hello))
                kinds += QLatin1Char('W');
        }
        return kinds;
    }
    // Lost, then back under the same name: recovery has greeted it.
    void lostAndFound(LinkRecovery &recovery)
    {
        line->hangUp(Com1);
        ticks(2);
        recovery.begin(line->now());
        line->advance(3000);
        line->addDevice(Com1, ecu->responder());
        QCOMPARE(int(recovery.attempt(line->now(), true)), int(RecoveryResult::Found));
    }

private slots:
    void init()
    {
        line = std::make_unique<ScriptedSerial>();
        session = std::make_unique<ControllerSession>(*line);
        ecu = std::make_unique<test::FakeEcu>();
        ecu->image = patterned(5);
        session->ports.map(1, Com1);
        session->ports.map(2, Com2);
        line->addDevice(Com1, ecu->responder());
        NullView v;
        QCOMPARE(int(session->connection.autoconnect(v).result), int(ScanResult::Found));
        view = CountingView();
        ticks(4);
        QCOMPARE(view.decoded, 2);
    }

    void pollingStopsWhenTheLinkGoes_data()
    {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("the device vanishes") << true;
        QTest::newRow("15 rejected replies in a row") << false;
    }
    void pollingStopsWhenTheLinkGoes()
    {
        QFETCH(bool, pulled);
        if (pulled)
            line->hangUp(Com1);
        else
            ecu->answerLive = 0;
        ticks(2 * int(LinkLossRejections) + 4);
        QCOMPARE(view.lost, 1);
        QVERIFY(session->polling.linkLost());
        // Nothing more goes out.
        const int frames = framesWritten();
        ticks(20);
        QCOMPARE(framesWritten(), frames);
        QCOMPARE(view.lost, 1);
    }

    void retriesAboutOnceASecondNotInABusyLoop()
    {
        line->hangUp(Com1);
        ticks(2);
        LinkRecovery recovery(*session);
        recovery.begin(line->now());
        QVERIFY(!session->conn.Connected);
        // Five seconds of timer ticks with the device gone.
        const double start = line->now();
        while (line->now() - start < 5000) {
            QVERIFY(recovery.attempt(line->now()) != RecoveryResult::Found);
            line->advance(PollIntervalMs);
        }
        QVERIFY2(
            recovery.attempts() >= 4 && recovery.attempts() <= 6, qPrintable(QString::number(recovery.attempts())));
        // The device is back under its name: the next attempt finds the controller at once, and
        // polling is on again without waiting for the image.
        line->addDevice(Com1, ecu->responder());
        QCOMPARE(int(recovery.attempt(line->now(), true)), int(RecoveryResult::Found));
        QCOMPARE(recovery.foundPort(), 1);
        QCOMPARE(int(recovery.phase()), int(RecoveryPhase::Comparing));
        QVERIFY(session->conn.Connected);
        QCOMPARE(session->conn.PollingEnabled, std::uint8_t(1));
        QVERIFY(!recovery.imageMatches()); // not compared yet
    }

    // Live first: the first record is decoded before the first block is asked for, and well within
    // two seconds of the greeting; then one block follows each received record, the records keep
    // coming between them, and after the twelfth block the image is compared.
    void readingsFirstThenTheImageBetweenPolls()
    {
        LinkRecovery recovery(*session);
        lostAndFound(recovery);
        const double found = line->now();
        const std::size_t from = line->written().size();
        view = CountingView();
        double firstRecordMs = -1;
        const RecoveryResult last = run(recovery, 20000, [&](RecoveryResult r) {
            if (firstRecordMs < 0 && session->polling.lastReplyAccepted() && view.decoded > 0)
                firstRecordMs = line->now() - found;
            return r == RecoveryResult::Compared;
        });
        QCOMPARE(int(last), int(RecoveryResult::Compared));
        QVERIFY2(firstRecordMs >= 0 && firstRecordMs < 2000, qPrintable(QString::number(firstRecordMs)));
        // Request, reply decoded, block; never a block while a live reply is awaited.
        QCOMPARE(frameKinds(from), QStringLiteral("LB").repeated(12));
        QCOMPARE(view.decoded, 12);
        QCOMPARE(recovery.blocksRead(), 12);
        QVERIFY(recovery.controllerImage() == ecu->image);
        QVERIFY(recovery.imageMatches());
        // Polling goes on after the compare.
        ticks(4);
        QCOMPARE(view.decoded, 14);
    }

    // From the loss until the compare is settled nothing is written, whoever asks: a setting, a
    // mode command, an upload. The reason changes from the lost link to the check; finish() lets
    // writes through again.
    void noWriteUntilTheCompareIsSettled()
    {
        LinkRecovery recovery(*session);
        line->hangUp(Com1);
        ticks(2);
        recovery.begin(line->now());
        QCOMPARE(QString::fromStdString(session->writes.heldFor()), QString::fromLatin1(LinkLostText));
        QVERIFY(!session->writes.writeWord(10));
        line->addDevice(Com1, ecu->responder());
        QCOMPARE(int(recovery.attempt(line->now(), true)), int(RecoveryResult::Found));
        QCOMPARE(QString::fromStdString(session->writes.heldFor()), QString::fromUtf8(CheckingSettingsText));
        const std::size_t from = line->written().size();
        const ImageBytes held = session->image.bytes;
        bool tried = false;
        UploadResult upload;
        ImageBytes afterUpload {};
        QTemporaryDir dir;
        run(recovery, 20000, [&](RecoveryResult r) -> bool {
            if (r == RecoveryResult::BlockRead && !tried) {
                tried = true;
                session->image.setByte(23, 99);
                session->writes.writeByte(23);
                session->writes.command(ControllerCommand::ModeGas);
                session->image.bytes = held;
                UploadOptions o;
                o.startDirectory = dir.path();
                NullUploadView quiet;
                upload = resetToDefaults(*session, o, quiet);
                afterUpload = session->image.bytes;
            }
            return r == RecoveryResult::Compared;
        });
        QVERIFY(tried);
        // The upload did not start: no restore point, the image as it was.
        QCOMPARE(int(upload.status), int(UploadStatus::WritesHeld));
        QVERIFY(afterUpload == held);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("parametry"))).exists());
        QVERIFY(!frameKinds(from).contains(QLatin1Char('W')));
        QVERIFY(session->writes.held());
        recovery.finish();
        QVERIFY(!session->writes.held());
        QVERIFY(session->writes.command(ControllerCommand::ModeGas));
        QCOMPARE(frameKinds(from).count(QLatin1Char('W')), 1);
    }

    // The adapter pulled again in the middle of the compare: the search starts over, writes stay
    // held, and a later return compares the whole image from its first block.
    void pulledAgainDuringTheCompare()
    {
        LinkRecovery recovery(*session);
        lostAndFound(recovery);
        run(recovery, 20000, [&](RecoveryResult) { return recovery.blocksRead() == 5; });
        line->hangUp(Com1);
        const RecoveryResult r = run(recovery, 2000, [](RecoveryResult r) { return r == RecoveryResult::LostAgain; });
        QCOMPARE(int(r), int(RecoveryResult::LostAgain));
        QCOMPARE(int(recovery.phase()), int(RecoveryPhase::Looking));
        QCOMPARE(QString::fromStdString(session->writes.heldFor()), QString::fromLatin1(LinkLostText));
        QCOMPARE(session->conn.PollingEnabled, std::uint8_t(0));
        line->addDevice(Com1, ecu->responder());
        QCOMPARE(int(recovery.attempt(line->now(), true)), int(RecoveryResult::Found));
        QCOMPARE(recovery.blocksRead(), 0);
        QCOMPARE(int(run(recovery, 20000, [](RecoveryResult r) { return r == RecoveryResult::Compared; })),
            int(RecoveryResult::Compared));
        QVERIFY(recovery.imageMatches());
    }

    // A block the controller never delivers whole leaves no image to compare with: after three
    // tries the link is dropped and looked for again, rather than held for ever.
    void aBlockThatNeverComesStartsTheSearchOver()
    {
        LinkRecovery recovery(*session);
        lostAndFound(recovery);
        ecu->corruptBlockAddress = 320;
        const RecoveryResult r = run(recovery, 20000,
            [](RecoveryResult r) { return r == RecoveryResult::LostAgain || r == RecoveryResult::Compared; });
        QCOMPARE(int(r), int(RecoveryResult::LostAgain));
        QCOMPARE(recovery.blocksRead(), 0); // started over
        QCOMPARE(int(recovery.phase()), int(RecoveryPhase::Looking));
        QVERIFY(!session->conn.Connected);
        QVERIFY(session->writes.held());
    }

    // The device is back before its controller answers (it is still starting up): tried again
    // within a quarter second, not a whole second later.
    void aDeviceBackBeforeItsControllerAnswersIsTriedAgainSoon()
    {
        line->hangUp(Com1);
        ticks(2);
        LinkRecovery recovery(*session);
        recovery.begin(line->now());
        line->advance(3000);
        int greetings = 0;
        line->addDevice(
            Com1, [this, &greetings, inner = ecu->responder()](const std::vector<std::uint8_t> &w, int baud) {
                if (w.size() == 6 && w[0] == proto::code(proto::Command::Hello) && ++greetings <= 2)
                    return std::vector<ScriptedSerial::Delivery> {}; // both speeds of the first attempt
                return inner(w, baud);
            });
        QCOMPARE(int(recovery.attempt(line->now(), true)), int(RecoveryResult::StillGone));
        line->advance(100);
        QCOMPARE(int(recovery.attempt(line->now())), int(RecoveryResult::NotDue));
        line->advance(200);
        QCOMPARE(int(recovery.attempt(line->now())), int(RecoveryResult::Found));
    }

    void theAdapterComesBackUnderAnotherName()
    {
        line->hangUp(Com1);
        ticks(2);
        LinkRecovery recovery(*session, { 1000, 10000 });
        recovery.begin(line->now());
        line->addDevice(Com2, ecu->responder());
        // The same port only at first.
        line->advance(1000);
        QCOMPARE(int(recovery.attempt(line->now())), int(RecoveryResult::StillGone));
        line->advance(9000);
        QCOMPARE(int(recovery.attempt(line->now())), int(RecoveryResult::Found));
        QCOMPARE(recovery.foundPort(), 2);
        // Lost again there: the search starts from the port it was found on.
        line->hangUp(Com2);
        QCOMPARE(int(run(recovery, 2000, [](RecoveryResult r) { return r == RecoveryResult::LostAgain; })),
            int(RecoveryResult::LostAgain));
        QCOMPARE(recovery.lostPort(), 2);
    }

    void aChangedControllerIsReadBesideTheSessionImage()
    {
        const ImageBytes held = session->image.bytes;
        line->hangUp(Com1);
        ticks(2);
        LinkRecovery recovery(*session);
        recovery.begin(line->now());
        ecu->image[400] ^= 0x0F; // another tool changed a byte meanwhile
        line->addDevice(Com1, ecu->responder());
        QCOMPARE(int(recovery.attempt(line->now(), true)), int(RecoveryResult::Found));
        QCOMPARE(int(run(recovery, 20000, [](RecoveryResult r) { return r == RecoveryResult::Compared; })),
            int(RecoveryResult::Compared));
        QVERIFY(!recovery.imageMatches());
        QVERIFY(recovery.controllerImage() == ecu->image);
        QVERIFY(session->image.bytes == held);
    }
};

QTEST_GUILESS_MAIN(TstLinkRecovery)
#include "tst_linkrecovery.moc"
