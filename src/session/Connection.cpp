/*
 * Finds the controller on a serial port, greets it, and reads its parameter image in overlapping
 * blocks. autoconnect scans the ports at both speeds, while greetPort tries one given port. Both
 * record the revisions, raise connectionId and pick the time bases from the speed that answered.
 * ReadParameterImage fills m_image block by block and lists the addresses that failed, for
 * rereadRejectedBlocks to retry later. Disconnect clears the connected flag and closes the port if
 * it is open.
 */
#include "Connection.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelvane {

const char *const NeedUpdateText = "Need software update. Download From www !!!";
const char *const NoConnectionText = "No Connection";

namespace {
constexpr int BlockStep = 64;
constexpr int BlockCount = ImageSize / BlockStep; // 12 overlapping blocks of 128 bytes
} // namespace

std::string Connection::captionFor(const std::string &product, int hw, int sw, int port)
{
    return product + " Rev.H " + std::to_string(hw) + " Rev.S " + std::to_string(sw) + " TQ204 " + " COM"
        + std::to_string(port);
}

void Connection::Disconnect()
{
    LinkState &s = m_cmd.link().state();
    m_state.Connected = false;
    // PortOpen is reset after closing, so a second call leaves the port alone.
    if (s.PortOpen == 1) {
        m_cmd.link().CloseComPort(s.ComHandle);
        s.PortOpen = 0;
    }
}

ScanOutcome Connection::autoconnect(ConnectionView &view)
{
    SerialLink &link = m_cmd.link();
    LinkState &s = link.state();
    m_state.Connected = false;
    m_state.PollingEnabled = 0;
    link.sleepMs(150);
    // 32 attempts, two for each of the 16 port indices i / 2. BaudFlag flips on every attempt, so
    // a port's two tries use the two speeds. Attempt 5, for instance, is port index 2, reported as
    // port 3.
    for (int i = 0; i <= 31; ++i) {
        if (view.cancelled())
            break;
        s.BaudFlag = s.BaudFlag == 0 ? 1 : 0;
        Disconnect();
        s.PortName = ComPortName(static_cast<std::int16_t>(i / 2));
        // A port that does not open is closed and opened once more before the attempt goes on.
        if (!link.OpenComPort()) {
            Disconnect();
            link.OpenComPort();
        }
        if (s.PortOpen == 1)
            m_cmd.SendHello();
        else
            Disconnect();
        if (!link.ReceiveReply(GreetingLength)) {
            Disconnect();
            continue;
        }
        const std::uint8_t *rx = s.RxBuffer.data();
        if (!greetingValid(rx, true))
            continue; // the next attempt closes the port; after the last one the scan's end does
        const int port = i / 2 + 1;
        // A software revision above the highest known ends the whole scan with Refused; no further
        // ports are tried.
        if (rx[2] > HighestSoftwareRevision) {
            view.showMessage(NeedUpdateText);
            Disconnect();
            return { ScanResult::Refused, port, {} };
        }
        m_state.SoftwareRevision = rx[2];
        m_state.HardwareRevision = rx[1];
        view.setCaption(captionFor(m_product, m_state.HardwareRevision, m_state.SoftwareRevision, port));
        m_state.Connected = true;
        ++m_state.connectionId;
        // The time bases follow the speed the controller answered at.
        m_tb = timeBasesFor(s.BaudFlag);
        ReadParameterImage(view);
        if (view.cancelled()) {
            Disconnect();
            return { ScanResult::Cancelled, port, {} };
        }
        view.showImage();
        // Polling, off since the scan began, is enabled only after the image has been read and
        // shown.
        m_state.PollingEnabled = 1;
        link.sleepMs(50);
        return { ScanResult::Found, port, {} };
    }
    // A malformed greeting on the very last attempt leaves its port open: a failed scan ends closed.
    Disconnect();
    if (view.cancelled())
        return { ScanResult::Cancelled, 0, {} };
    ScanOutcome outcome { ScanResult::NotFound, 0, {} };
    // After a failed scan, each of ports 1 to 16 that has a device is checked for access problems,
    // and these go back with NotFound.
    for (int port = 1; port <= 16; ++port) {
        const std::string device = link.ports().deviceForPort(port);
        if (device.empty())
            continue;
        std::string problem = link.ops().accessProblem(device);
        if (!problem.empty())
            outcome.accessProblems.push_back(std::move(problem));
    }
    return outcome;
}

bool Connection::greetPort(int port)
{
    SerialLink &link = m_cmd.link();
    LinkState &s = link.state();
    const std::uint8_t first = s.BaudFlag;
    // Tries the current speed first, then the other one. A port that does not answer validly at
    // either speed ends closed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Disconnect();
        s.BaudFlag = attempt == 0 ? first : (first == 1 ? 0 : 1);
        s.PortName = ComPortName(static_cast<std::int16_t>(port - 1));
        if (!link.OpenComPort())
            return false; // not there (or another program's): the other speed would not open it either
        m_cmd.SendHello();
        if (link.ReceiveReply(GreetingLength) && greetingValid(s.RxBuffer.data(), true)
            && s.RxBuffer[2] <= HighestSoftwareRevision) {
            m_state.SoftwareRevision = s.RxBuffer[2];
            m_state.HardwareRevision = s.RxBuffer[1];
            m_state.Connected = true;
            ++m_state.connectionId;
            // Unlike autoconnect, this leaves polling off and does not read the image.
            m_state.PollingEnabled = 0;
            m_tb = timeBasesFor(s.BaudFlag);
            return true;
        }
    }
    Disconnect();
    return false;
}

void Connection::ReadParameterImage(ConnectionView &view)
{
    view.setProgress(0, ImageSize);
    // Cleared first, so the list holds only the failures of this read; without a connection it
    // stays empty.
    m_rejected.clear();
    if (!m_state.Connected) {
        view.showMessage(NoConnectionText);
        return;
    }
    // Cancellation stops after the current block, but the progress still ends at full.
    for (int i = 0; i < BlockCount && !view.cancelled(); ++i) {
        view.setProgress(i * BlockStep, ImageSize);
        const int address = i * BlockStep;
        // The last block reaches past the image; only its first 64 bytes are kept.
        if (!m_cmd.ReadImageBlock(address, m_image.data() + address, static_cast<std::size_t>(ImageSize - address)))
            m_rejected.push_back(address);
    }
    view.setProgress(ImageSize, ImageSize);
}

int Connection::rereadRejectedBlocks(int tries)
{
    // Works on a copy, because m_rejected loses each address as it is read again.
    const std::vector<int> rejected = m_rejected;
    for (int address : rejected) {
        // The next block wrote the upper half already when it was delivered; those bytes are newer.
        const bool nextDelivered = address + BlockStep < ImageSize
            && std::find(rejected.begin(), rejected.end(), address + BlockStep) == rejected.end();
        // With 128 and 192 both rejected, block 128 keeps everything up to the image's end, capped
        // at one block's length. Block 192, whose next block arrived, keeps only 64 bytes.
        const std::size_t keep = nextDelivered ? BlockStep : static_cast<std::size_t>(ImageSize - address);
        std::array<std::uint8_t, BlockDataLength> block {};
        bool ok = false;
        for (int t = 0; t < tries && !ok; ++t)
            ok = m_cmd.ReadImageBlock(address, block.data(), block.size());
        // Returns the first address still failing after tries reads, leaving it and the later ones
        // in m_rejected; -1 means every block was read. With tries 0, nothing is read and the
        // first rejected address is returned.
        if (!ok)
            return address;
        std::memcpy(m_image.data() + address, block.data(), std::min<std::size_t>(keep, block.size()));
        m_rejected.erase(std::find(m_rejected.begin(), m_rejected.end(), address));
    }
    return -1;
}

} // namespace kelvane
