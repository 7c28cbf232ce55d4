#include "LinkWatch.h"

#include "AppState.h"
#include "FileMenu.h"
#include "ImageCompare.h"
#include "MainWindow.h"
#include "ParameterFile.h"
#include "ReconnectPolicy.h"
#include "SettingCaptions.h"
#include "UserInteraction.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

namespace kelvane {

namespace {

constexpr int WatchTickMs = 200; // LinkRecovery itself keeps an attempt a second

} // namespace

LinkWatch::LinkWatch(TForm1 &form, FileMenu &files, AppState &state, UserInteraction &user)
    : QObject(&form)
    , m_form(form)
    , m_files(files)
    , m_state(state)
    , m_user(user)
    , m_recovery(state.session)
{
    setObjectName(QStringLiteral("LinkWatch"));
    m_clock.start();
    m_timer = new QTimer(this);
    m_timer->setInterval(WatchTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { attempt(false); });
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_device.isEmpty() && QFileInfo::exists(m_device))
            attempt(true);
    });
    m_recovery.beforeScan = [this] {
        if (!m_state.session.ports.hasExplicitMappings())
            m_state.session.ports.refresh();
    };
}

LinkWatch::~LinkWatch() = default;

void LinkWatch::linkLost()
{
    if (!m_recovery.active()) {
        m_caption = m_form.windowTitle();
        m_imageIncomplete = !m_state.session.connection.rejectedBlocks().empty();
    } else if (m_recovery.phase() == RecoveryPhase::Looking) {
        return;
    }
    m_recovery.begin(static_cast<double>(m_clock.elapsed()));
    showLost();
}

void LinkWatch::showLost()
{
    m_device = QString::fromStdString(m_state.session.ports.deviceForPort(m_recovery.lostPort()));
    m_form.setWindowTitle(m_caption + QStringLiteral(" - link lost"));
    m_form.showStale(true);
    m_form.showChangesHeld(QString::fromUtf8(LinkLostText));
    watchDevice();
    m_timer->start();
}

void LinkWatch::watchDevice()
{
    unwatchDevice();
    if (m_device.isEmpty())
        return;
    // The folder, not the node: the node is gone while the adapter is out.
    const QString folder = QFileInfo(m_device).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
}

void LinkWatch::unwatchDevice()
{
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
}

void LinkWatch::stop()
{
    m_timer->stop();
    unwatchDevice();
    if (m_recovery.active()) {
        m_recovery.finish();
        m_form.showLinkBack();
    }
}

void LinkWatch::attempt(bool deviceBack)
{
    if (m_recovery.phase() != RecoveryPhase::Looking || m_form.scanning())
        return;
    if (m_recovery.attempt(static_cast<double>(m_clock.elapsed()), deviceBack) != RecoveryResult::Found)
        return;
    // Polling is on again: the readings are live; what changes the controller waits for the compare.
    m_timer->stop();
    unwatchDevice();
    ControllerSession &s = m_state.session;
    m_form.setCaption(Connection::captionFor(
        s.connection.productCaption(), s.conn.HardwareRevision, s.conn.SoftwareRevision, m_recovery.foundPort()));
    m_form.showStale(false);
    m_form.showChangesHeld(QString::fromUtf8(CheckingSettingsText));
}

void LinkWatch::afterPoll()
{
    if (m_recovery.phase() != RecoveryPhase::Comparing)
        return;
    if (m_recovery.afterPoll(static_cast<double>(m_clock.elapsed())) == RecoveryResult::LostAgain)
        showLost(); // the image could not be read: looked for again
}

void LinkWatch::settleIfCompared()
{
    if (m_recovery.phase() == RecoveryPhase::Compared && !m_settling)
        settle();
}

void LinkWatch::settle()
{
    // An upload cut off by the loss is offered to be finished.
    const bool interrupted = m_state.journal.uploadInterrupted();
    switch (settleReconnect(m_recovery.imageMatches(), m_imageIncomplete, interrupted)) {
    case ReconnectSettlement::SameImage:
        m_state.journal.connectionMade(true);
        resume();
        return;
    case ReconnectSettlement::TakeControllers:
        // Nothing sent before is taken back on this image.
        m_state.journal.connectionMade(false);
        newVisitUnlessInterrupted(interrupted);
        m_recovery.finish();
        showControllersImage();
        resume();
        return;
    case ReconnectSettlement::Ask:
        m_state.journal.connectionMade(false);
        newVisitUnlessInterrupted(interrupted);
        break;
    }
    const ReconnectChoice choice = ask(interrupted);
    if (m_recovery.phase() != RecoveryPhase::Compared)
        return; // the link went again meanwhile: the search is on, the answer would go nowhere
    m_recovery.finish();
    carryOut(choice);
    resume();
}

void LinkWatch::newVisitUnlessInterrupted(bool uploadInterrupted)
{
    // Unless our own upload was cut off on the way (the same car, part of it sent), another image is
    // another visit: the one before ends with the image the program held, the new one is recognised.
    if (!uploadInterrupted)
        m_form.controllerFound(m_recovery.controllerImage());
}

ReconnectChoice LinkWatch::ask(bool uploadInterrupted)
{
    ParameterImage controller;
    controller.bytes = m_recovery.controllerImage();
    const ImageComparison differences = compareImages(controller, m_state.session.image, m_state.session.timeBases);
    const QString question
        = reconnectQuestion(differences, uploadInterrupted, [](const FieldDef &f) { return settingWords(f.control); });
    const std::vector<ReconnectChoice> offered = reconnectChoices(uploadInterrupted);
    const auto safe = std::find(offered.begin(), offered.end(), SafeReconnectChoice);
    // Polling goes on while the question is open; changes still wait for the answer.
    m_settling = true;
    // Enter and Escape keep the ECU's settings: a cable moved to another car plus a key press
    // writes nothing into it.
    const int index = m_user.choose(QString::fromStdString(m_state.texts.applicationTitle), question,
        choiceTexts(offered), static_cast<int>(safe - offered.begin()));
    m_settling = false;
    return index >= 0 && index < static_cast<int>(offered.size()) ? offered[static_cast<std::size_t>(index)]
                                                                  : SafeReconnectChoice;
}

void LinkWatch::carryOut(ReconnectChoice choice)
{
    switch (choice) {
    case ReconnectChoice::FinishUpload:
    case ReconnectChoice::SendPrograms: {
        const QString action = choiceText(choice);
        const ImageBytes image = m_state.session.image.bytes;
        const UploadResult r = m_files.uploadImage(image, action.toStdString(), "reconnect");
        if (!r.ok())
            m_user.message(QStringLiteral("%1 did not get done: %2").arg(action, QString::fromStdString(r.message)));
        return;
    }
    case ReconnectChoice::LastRestorePoint: {
        const QString point = latestRestorePoint(QString::fromStdString(m_state.startDirectory));
        if (point.isEmpty()) {
            m_user.message(QStringLiteral("There is no restore point: the ECU keeps its settings."));
            showControllersImage();
        } else {
            m_files.loadFile(point);
        }
        return;
    }
    case ReconnectChoice::KeepControllers:
        showControllersImage();
        return;
    }
}

void LinkWatch::showControllersImage()
{
    // The window shows what the controller holds; nothing is written.
    m_state.session.image.bytes = m_recovery.controllerImage();
    m_form.showImage();
}

void LinkWatch::resume()
{
    m_recovery.finish();
    ControllerSession &s = m_state.session;
    if (!s.conn.Connected || s.polling.linkLost()) {
        // An upload failed on the way: look again.
        linkLost();
        return;
    }
    m_state.adaptation.reconnected();
    m_form.showLinkBack();
}

} // namespace kelvane
