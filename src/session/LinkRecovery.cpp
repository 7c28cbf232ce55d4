#include "LinkRecovery.h"

#include "ControllerSession.h"
#include "ImageUpload.h"

#include <algorithm>

namespace kelvane {

const char *const LinkLostText = "link lost";
const char *const CheckingSettingsText = "checking the controller's settings\u2026";

namespace {

constexpr int BlockStep = 64; // the blocks overlap: each carries 128 bytes
constexpr int BlockCount = ImageSize / BlockStep;

} // namespace

LinkRecovery::LinkRecovery(ControllerSession &session, RecoveryTiming timing)
    : m_s(session)
    , m_timing(timing)
{
}

void LinkRecovery::begin(double nowMs)
{
    // During a compare the port in use is the one found; else the one the link was on.
    const int port = portNumberOf(m_s.linkState.PortName);
    if (port >= 1 && port <= 16)
        m_lostPort = port;
    else if (m_phase == RecoveryPhase::Off)
        m_lostPort = 1;
    m_foundPort = 0;
    m_s.writes.hold(LinkLostText);
    m_s.conn.PollingEnabled = 0;
    m_s.connection.Disconnect();
    m_phase = RecoveryPhase::Looking;
    m_lostAt = nowMs;
    m_lastAttempt = nowMs;
    m_attempts = 0;
    m_soonTries = 0;
    m_nextBlock = 0;
    m_blockTries = 0;
}

void LinkRecovery::finish()
{
    m_phase = RecoveryPhase::Off;
    m_s.writes.release();
}

bool LinkRecovery::imageMatches() const
{
    return m_phase == RecoveryPhase::Compared && m_image == m_s.image.bytes;
}

bool LinkRecovery::tryPort(int port)
{
    if (!m_s.connection.greetPort(port))
        return false;
    m_foundPort = port;
    return true;
}

RecoveryResult LinkRecovery::attempt(double nowMs, bool deviceBack)
{
    if (m_phase != RecoveryPhase::Looking)
        return RecoveryResult::NotDue;
    const int due = m_soonTries > 0 ? m_timing.soonAfterReturnMs : m_timing.retryMs;
    if (!deviceBack && nowMs - m_lastAttempt < due)
        return RecoveryResult::NotDue;
    m_lastAttempt = nowMs;
    ++m_attempts;
    m_soonTries = deviceBack ? m_timing.soonAfterReturnTries : std::max(0, m_soonTries - 1);
    bool found = tryPort(m_lostPort);
    if (!found && nowMs - m_lostAt >= m_timing.otherPortsAfterMs) {
        if (beforeScan)
            beforeScan();
        for (int port = 1; port <= 16 && !found; ++port)
            found = port != m_lostPort && !m_s.ports.deviceForPort(port).empty() && tryPort(port);
    }
    if (!found)
        return RecoveryResult::StillGone;
    // Readings first: the image is compared between the polls that follow.
    m_phase = RecoveryPhase::Comparing;
    m_foundAt = nowMs;
    m_image.fill(0);
    m_nextBlock = 0;
    m_blockTries = 0;
    m_s.writes.hold(CheckingSettingsText);
    m_s.polling.resume();
    const PollingStats &st = m_s.polling.stats();
    m_receivedAtFound = st.accepted + st.rejected;
    m_acceptedAtFound = st.accepted;
    return RecoveryResult::Found;
}

RecoveryResult LinkRecovery::afterPoll(double nowMs)
{
    if (m_phase != RecoveryPhase::Comparing)
        return RecoveryResult::NotDue;
    if (m_s.polling.linkLost() || !m_s.conn.Connected) {
        begin(nowMs);
        return RecoveryResult::LostAgain;
    }
    // Only between a received reply and the next request, and not while something else (the error
    // memory read, an upload) has polling paused.
    if (m_s.conn.PollingEnabled != 1 || m_s.polling.PollPhase != 0)
        return RecoveryResult::NotDue;
    const PollingStats &st = m_s.polling.stats();
    const std::uint64_t received = st.accepted + st.rejected - m_receivedAtFound;
    if (st.accepted == m_acceptedAtFound && received < std::uint64_t(m_timing.compareAfterReceives))
        return RecoveryResult::NotDue; // the first record comes before the first block
    const int address = m_nextBlock * BlockStep;
    // Blocks go in ascending order, so the next block still writes the upper half of this one.
    if (m_s.commands.ReadImageBlock(address, m_image.data() + address, static_cast<std::size_t>(ImageSize - address))) {
        m_blockTries = 0;
        if (++m_nextBlock == BlockCount) {
            m_phase = RecoveryPhase::Compared;
            return RecoveryResult::Compared;
        }
        return RecoveryResult::BlockRead;
    }
    // A vanished device is seen by the next poll; a block the controller will not deliver leaves
    // half an image, which is no controller to compare with: look for it again.
    if (++m_blockTries >= ImageReadTries && !m_s.link.lineLost()) {
        begin(nowMs);
        return RecoveryResult::LostAgain;
    }
    return RecoveryResult::BlockRead;
}

} // namespace kelvane
