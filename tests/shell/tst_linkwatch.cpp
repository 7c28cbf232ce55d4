// A pulled cable in the window on the scripted line: the loss is shown (status lamp, caption,
// greyed readings, the settings, maps and mode buttons taking nothing, the reason in the status
// line) and polling stops sending; the adapter coming back is answered at once with live readings,
// while changes wait until the controller's image is compared; a controller that holds what the
// window holds resumes silently; one that holds something else asks the fitter, and an unattended
// answer, Enter or Escape writes nothing; an upload cut by the pull is finished on request (a
// change from what the controller held); undo goes on only with the same image; a running
// adaptation stops and puts the controller back on reconnect.
#include "../support/WindowRig.h"
#include "AdaptationPage.h"
#include "FileMenu.h"
#include "KelvaneApplication.h"
#include "LinkWatch.h"
#include "LiveRecord.h"
#include "MainWindow.h"
#include "ParameterFile.h"
#include "Protocol.h"
#include "ReadingsPage.h"
#include "ReconnectPolicy.h"
#include "Simulator.h"

#include "TAbLED.h"
#include "UserInteraction.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace kelvane;

class TstLinkWatch : public QObject, public test::WindowRigFixture {
    Q_OBJECT

    template <class T> T *child(const char *name) { return rig.child<T>(name); }
    void pull()
    {
        line->hangUp(test::WindowRig::Device);
        for (int i = 0; i < 4; ++i)
            rig.tick();
    }
    void plugBackIn() { rig.line->addDevice(test::WindowRig::Device, rig.ecu->responder()); }
    // The device is back: the watch greets it at once; the ticks that follow read the image
    // between their polls until the watch has settled.
    void reconnect()
    {
        form->linkWatch()->attempt(true);
        for (int i = 0; i < 200 && form->linkWatch()->active(); ++i)
            rig.tick();
    }
    // Whether the controls that change the controller take nothing, with `reason` in the status line.
    bool changesHeld(const QString &reason)
    {
        auto *label = form->findChild<QLabel *>(QStringLiteral("LabelChangesHeld"));
        auto *line = form->findChild<QWidget *>(QStringLiteral("StatusBar1"));
        return label && line && !line->isHidden() && label->text() == reason
            && !child<QWidget>("TabSheet21")->isEnabled() && !child<QWidget>("TabSheet22")->isEnabled()
            && !child<QWidget>("TabSheet51")->isEnabled() && !child<QWidget>("AbColBitBtnPasBenzyna")->isEnabled()
            && !child<QWidget>("AbColBitBtnPasGaz")->isEnabled() && form->changesHeldReason() == reason;
    }
    bool changesTaken()
    {
        auto *line = form->findChild<QWidget *>(QStringLiteral("StatusBar1"));
        return (!line || line->isHidden()) && child<QWidget>("TabSheet21")->isEnabled()
            && child<QWidget>("TabSheet51")->isEnabled() && child<QWidget>("AbColBitBtnPasAutomat")->isEnabled()
            && !state->session.writes.held();
    }
    int imageFrames() const
    {
        int n = 0;
        for (const auto &w : line->written())
            n += parseWriteFrame(w.bytes) ? 1 : 0;
        return n;
    }

private slots:
    void init()
    {
        test::WindowRig::Options options;
        options.startImage = sim::factoryImage(57600);
        options.keepWrites = true;
        QVERIFY2(rig.start(options), rig.error.c_str());
        state->startDirectory = rig.journalDir->path().toStdString();
        QVERIFY(rig.connectEcu());
        rig.decode();
        messages.clear();
    }
    void cleanup() { rig.stop(); }

    void theLossIsShownAndTheSameControllerResumesSilently()
    {
        const QString caption = form->windowTitle();
        const QSize size = form->size();
        pull();
        QVERIFY(form->linkWatch()->active());
        QCOMPARE(form->size(), size); // the status line takes its room from the pages
        QVERIFY(form->windowTitle().endsWith(QStringLiteral("link lost")));
        QCOMPARE(child<TAbLED>("AbLEDStatus")->caption(), QStringLiteral("link lost"));
        QVERIFY(!child<ReadingsPage>("TabSheet1")->isEnabled());
        QVERIFY(!child<QWidget>("PanelV1")->isEnabled()); // the side strip's gasoline/propane fields
        QVERIFY(changesHeld(QStringLiteral("link lost")));
        // Nothing goes into the dead port.
        line->clearLog();
        for (int i = 0; i < 20; ++i)
            rig.tick();
        QVERIFY(line->written().empty());

        plugBackIn();
        form->linkWatch()->attempt(true);
        // Live at once: the readings are no longer grey, the next two ticks bring a record; the
        // controls that change the controller wait for the compare.
        QVERIFY(child<ReadingsPage>("TabSheet1")->isEnabled());
        QVERIFY(child<QWidget>("PanelV1")->isEnabled());
        QVERIFY(changesHeld(QString::fromUtf8("checking the controller's settings\u2026")));
        const std::uint64_t accepted = state->session.polling.stats().accepted;
        rig.decode();
        QCOMPARE(state->session.polling.stats().accepted, accepted + 1);
        QVERIFY(form->linkWatch()->active());
        for (int i = 0; i < 200 && form->linkWatch()->active(); ++i)
            rig.tick();
        QVERIFY(!form->linkWatch()->active());
        QVERIFY(changesTaken());
        QCOMPARE(form->windowTitle(), caption);
        QVERIFY(child<ReadingsPage>("TabSheet1")->isEnabled());
        QVERIFY(rig.user.questions.isEmpty());
        QCOMPARE(imageFrames(), 0);
        line->clearLog();
        rig.decode();
        QVERIFY(state->session.polling.lastReplyAccepted());
    }

    // Nothing the fitter does while the link is lost or the compare runs reaches the controller:
    // undo is refused with the reason, the mode keys and buttons are off, an injector switch sends
    // nothing, a settings control takes no key. Once the compare found the same image, undo works.
    void changesWaitUntilTheCompareIsDone()
    {
        form->F3parameters1Click();
        auto *injectors = child<QComboBox>("ComboBoxInjTyp");
        QTest::keyClick(injectors, Qt::Key_Down);
        const ImageBytes changed = ecu->image;
        QVERIFY(state->journal.history().nextUndo());
        pull();
        auto tryEverything = [&] {
            messages.clear();
            child<QAction>("undo1")->trigger();
            child<QAction>("redo1")->trigger();
            child<QAction>("propane1")->trigger();
            form->AbColBitBtnEmuClick(1);
            form->AbColBitBtnGoffClick(2);
            QTest::keyClick(injectors, Qt::Key_Down);
        };
        tryEverything();
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.front().contains(QStringLiteral("link lost")), qPrintable(messages.front()));

        plugBackIn();
        form->linkWatch()->attempt(true);
        rig.decode();
        line->clearLog();
        QVERIFY(!child<QAction>("petro1")->isEnabled());
        QVERIFY(!child<QWidget>("AbColBitBtnPasAutomat")->isEnabled());
        tryEverything();
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.front().contains(QString::fromUtf8("checking the controller's settings\u2026")),
            qPrintable(messages.front()));
        for (const auto &w : line->written())
            QCOMPARE(w.bytes[0], proto::code(proto::Command::Request)); // live requests and block reads only
        QVERIFY(ecu->image == changed);

        for (int i = 0; i < 200 && form->linkWatch()->active(); ++i)
            rig.tick();
        QVERIFY(changesTaken());
        QVERIFY(child<QAction>("petro1")->isEnabled());
        messages.clear();
        child<QAction>("undo1")->trigger();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        QVERIFY(ecu->image != changed);
    }

    void aChangedControllerAsksAndAnUnansweredQuestionWritesNothing()
    {
        pull();
        ecu->image[400] ^= 0x0F; // another tool was here
        const ImageBytes theirs = ecu->image;
        plugBackIn();
        line->clearLog();
        reconnect();
        QCOMPARE(rig.user.questions.size(), 1);
        QVERIFY(rig.user.questions.front().contains(QStringLiteral("other settings")));
        QCOMPARE(imageFrames(), 0);
        QVERIFY(ecu->image == theirs);
        // The window shows what the controller holds.
        QVERIFY(state->session.image.bytes == theirs);
        QCOMPARE(state->session.conn.PollingEnabled, std::uint8_t(1));
    }

    void aChangedControllerTakesTheProgramsSettingsWhenAsked()
    {
        const ImageBytes ours = state->session.image.bytes;
        pull();
        ecu->image[400] ^= 0x0F;
        plugBackIn();
        rig.user.answerChoose = [](const QString &, const QStringList &choices) {
            return int(choices.indexOf(QStringLiteral("send this program's settings")));
        };
        reconnect();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        QVERIFY(ecu->image == ours);
        QCOMPARE(state->session.conn.PollingEnabled, std::uint8_t(1));
    }

    void anUploadCutByThePullIsFinished()
    {
        ImageBytes file = state->session.image.bytes;
        for (int i = 100; i < 300; ++i)
            file[std::size_t(i)] ^= 0x11;
        const QString path = rig.journalDir->filePath(QStringLiteral("car.kvset"));
        QVERIFY(saveParameterFile(path, file, nullptr));
        // The cable goes after 100 words.
        line->failWritesAfter(100);
        form->findChild<FileMenu *>(QStringLiteral("FileMenu"))->loadFile(path);
        QCOMPARE(int(form->findChild<FileMenu *>(QStringLiteral("FileMenu"))->lastUpload().status),
            int(UploadStatus::SendFailed));
        QVERIFY(state->journal.uploadInterrupted());
        line->hangUp(test::WindowRig::Device);
        line->failWritesAfter(-1);
        messages.clear();
        for (int i = 0; i < 4; ++i)
            rig.tick();
        QVERIFY(form->linkWatch()->active());
        plugBackIn();
        QStringList offered;
        rig.user.answerChoose = [&offered](const QString &, const QStringList &choices) {
            offered = choices;
            return 0;
        };
        reconnect();
        QCOMPARE(offered.value(0), QStringLiteral("finish the upload"));
        // Enter and Escape would have kept the ECU's settings.
        QCOMPARE(rig.user.safeChoices, QStringList { choiceText(SafeReconnectChoice) });
        QVERIFY(ecu->image[std::size_t(200)] == file[200]);
        QVERIFY(!state->journal.uploadInterrupted());
        // The finished upload is a change from what the controller held (its restore point's
        // image), listed and undoable on this connection.
        const ChangeHistory::Item *top = state->journal.history().nextUndo();
        QVERIFY(top);
        QCOMPARE(top->entry.action, QStringLiteral("finish the upload"));
        QVERIFY(!isRepeat(top->entry));
        QCOMPARE(int(state->journal.undoBlock()), int(ReplayBlock::CanReplay));
    }

    // The cable moved to another car after an upload was cut off: Enter (the default button)
    // writes nothing into it.
    void enterOnTheReconnectQuestionWritesNothing()
    {
        ImageBytes file = state->session.image.bytes;
        for (int i = 100; i < 300; ++i)
            file[std::size_t(i)] ^= 0x11;
        const QString path = rig.journalDir->filePath(QStringLiteral("car.kvset"));
        QVERIFY(saveParameterFile(path, file, nullptr));
        line->failWritesAfter(100);
        form->findChild<FileMenu *>(QStringLiteral("FileMenu"))->loadFile(path);
        line->hangUp(test::WindowRig::Device);
        line->failWritesAfter(-1);
        for (int i = 0; i < 4; ++i)
            rig.tick();
        for (int i = 2; i < ImageSize; i += 5)
            ecu->image[std::size_t(i)] ^= 0x22; // another car
        const ImageBytes theirs = ecu->image;
        plugBackIn();
        line->clearLog();
        rig.user.answerChoose = [this](const QString &, const QStringList &choices) {
            return int(choices.indexOf(rig.user.safeChoices.last())); // Enter
        };
        reconnect();
        QCOMPARE(imageFrames(), 0);
        QVERIFY(ecu->image == theirs);
        QVERIFY(state->session.image.bytes == theirs);
        // Nothing of the first car is offered for undo on this one.
        QCOMPARE(int(state->journal.undoBlock()), int(ReplayBlock::NothingToReplay));
    }

    // The message box itself: its default button and Escape are the choice that writes nothing.
    void theQuestionBoxDefaultsToTheChoiceThatWritesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void theQuestionBoxDefaultsToTheChoiceThatWritesNothing()
    {
        QFETCH(int, key);
        InteractiveUser user(state->texts);
        const QStringList offered = choiceTexts(reconnectChoices(true));
        const QString keep = choiceText(SafeReconnectChoice);
        QString defaultText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key(key));
        });
        const int chosen = user.choose(
            QStringLiteral("title"), QStringLiteral("What is the ECU to hold?"), offered, int(offered.indexOf(keep)));
        QCOMPARE(defaultText, keep);
        QCOMPARE(offered.value(chosen), keep);
    }

    // A lost link found again: the same image keeps undo; another image empties it.
    void undoGoesOnOnlyWithTheSameImage()
    {
        form->F3parameters1Click();
        QTest::keyClick(child<QComboBox>("ComboBoxInjTyp"), Qt::Key_Down);
        QVERIFY(state->journal.history().nextUndo());
        pull();
        plugBackIn();
        reconnect();
        QVERIFY(!form->linkWatch()->active());
        QCOMPARE(int(state->journal.undoBlock()), int(ReplayBlock::CanReplay));

        pull();
        ecu->image[400] ^= 0x0F;
        plugBackIn();
        reconnect();
        QCOMPARE(int(state->journal.undoBlock()), int(ReplayBlock::NothingToReplay));
    }

    void aPullDuringTheImageReadTakesTheControllersImageWithoutAQuestion()
    {
        // F10 again; the pull cuts the image read after its first blocks.
        int blocks = 0;
        line->removeDevice(test::WindowRig::Device);
        line->addDevice(test::WindowRig::Device,
            [this, &blocks, inner = ecu->responder()](const std::vector<std::uint8_t> &w, int baud) {
                if (baud == ecu->baud && w.size() == 6 && w[0] == proto::code(proto::Command::Request)
                    && w[1] == proto::code(proto::Request::ImageBlock) && ++blocks > 4)
                    return std::vector<ScriptedSerial::Delivery> {};
                return inner(w, baud);
            });
        ecu->image[700] ^= 0x3C; // in a block the window will not get
        QVERIFY(rig.connectEcu());
        QVERIFY(!state->session.connection.rejectedBlocks().empty());
        QVERIFY(state->session.image.bytes != ecu->image);
        pull();
        QVERIFY(form->linkWatch()->active());
        plugBackIn();
        reconnect();
        QVERIFY(rig.user.questions.isEmpty());
        QVERIFY(state->session.image.bytes == ecu->image);
        QCOMPARE(state->session.conn.PollingEnabled, std::uint8_t(1));
    }

    void aRecordingKeepsEveryRowAcrossThePull()
    {
        const QString oldDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(rig.journalDir->path()));
        rig.user.chooseRecording = [](const QString &suggestion) { return suggestion; };
        const PollingStats &stats = state->session.polling.stats();
        const std::uint64_t statsAtStart = stats.accepted + stats.rejected;
        child<QPushButton>("ButtonSaveLogsSTART")->click();
        for (int i = 0; i < 5; ++i)
            rig.decode();
        pull();
        plugBackIn();
        reconnect();
        for (int i = 0; i < 5; ++i)
            rig.decode();
        child<QPushButton>("ButtonSaveLogsSTOP")->click();
        QFile log(QDir(rig.journalDir->path()).filePath(QStringLiteral("Log.csv")));
        const bool opened = log.open(QIODevice::ReadOnly);
        QDir::setCurrent(oldDir);
        QVERIFY(opened);
        const QList<QByteArray> lines = log.readAll().split('\n');
        int rows = 0;
        for (const QByteArray &l : lines)
            rows += l.trimmed().isEmpty() ? 0 : 1;
        // The header, five rows before the pull, the rows the pull itself decoded, five after.
        QVERIFY2(rows >= 11, qPrintable(QString::number(rows)));
        QCOMPARE(rows - 1, int(stats.accepted + stats.rejected - statsAtStart));
    }

    void aRunningAdaptationStopsAndTheModeIsPutBack()
    {
        // A warm reducer, then START: the procedure runs in petrol mode.
        rig.setLive16(rec::TempReducer, 60);
        rig.decode();
        child<QPushButton>("ButtonAdaptacjaStart")->click();
        QVERIFY(state->adaptation.running());
        pull();
        QVERIFY(!state->adaptation.running());
        QVERIFY(child<AdaptationPage>("TabSheet5")->textBox()->toPlainText().contains(QStringLiteral("no reply")));
        plugBackIn();
        line->clearLog();
        reconnect();
        bool petrol = false;
        for (const auto &w : line->written())
            petrol = petrol || w.bytes[0] == proto::code(proto::Command::ModePetrol);
        QVERIFY(petrol);
    }
};

int main(int argc, char **argv)
{
    KelvaneApplication app(argc, argv);
    TstLinkWatch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_linkwatch.moc"
