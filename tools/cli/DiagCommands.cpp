/*
 * Implements the command-line error-memory and trouble-code commands against a connected
 * controller session. Both commands check the connection and ask for confirmation before any
 * erase. They then drive the session's polling cycle through pollUntil until a condition on the
 * live record holds, the decode budget runs out, or the cancel callback fires. When clearing, the
 * errors command samples the error-change marker, erases, waits for the marker to move and reads
 * the memory again. The dtc command requests a read or an erase and then collects a complete pass
 * of trouble codes. Each outcome maps to a DiagExit code, and optional callbacks in the options
 * receive the results.
 */
#include "DiagCommands.h"

#include "ErrorMemory.h"
#include "Obd.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <string>

namespace kelvane {

namespace {

// Decodes (one every two polling ticks, 70 ms) allowed for each wait.
constexpr int FirstRecordDecodes = 30; // a live record to take the error-change marker from
constexpr int EraseReportDecodes = 43; // about 3 s for the controller to report the erase
constexpr int TroubleCodeDecodes = 100; // about 7 s for a complete pass of the trouble-code slots

// A polling view that only records whether a tick produced a decode; pollUntil clears the flag
// before each tick, so the budget counts decodes rather than ticks.
struct DecodeWatch : PollingView {
    bool decoded = false;
    void showNotConnected() override { }
    void showDecoded(const DecodeResult &) override { decoded = true; }
};

using Wait = DiagWait;

bool cancelled(const DiagCliOptions &o)
{
    // The cancel callback is optional, and an empty one means the wait is never cancelled.
    return o.cancelled && o.cancelled();
}

// Runs the polling cycle until `done` holds after an accepted reply, at most `maxDecodes` decodes.
Wait pollUntil(ControllerSession &s, const DiagCliOptions &o, int maxDecodes, const std::function<bool()> &done)
{
    DecodeWatch view;
    int decodes = 0;
    while (decodes < maxDecodes) {
        if (cancelled(o))
            return Wait::Cancelled;
        view.decoded = false;
        s.polling.tick(view);
        if (view.decoded) {
            ++decodes;
            // The condition is only checked for accepted replies, so a rejected decoded reply
            // still uses up one unit of the budget without ending the wait.
            if (s.polling.lastReplyAccepted() && done())
                return Wait::Done;
        }
        s.link.sleepMs(PollIntervalMs);
    }
    return Wait::TimedOut;
}

bool connected(const ControllerSession &s)
{
    // Both the session flag and an open port (PortOpen equal to 1) are required.
    return s.conn.Connected && s.linkState.PortOpen == 1;
}

bool confirmed(const DiagCliOptions &o, const std::string &question, std::istream &in, std::ostream &err)
{
    if (o.yes)
        return true;
    err << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input or a read failure counts as a refusal.
    if (!std::getline(in, answer))
        return false;
    std::string a;
    // Whitespace is dropped anywhere in the answer and letters are lowercased, so " Y e S " is
    // accepted as yes.
    for (char c : answer) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return a == "y" || a == "yes";
}

void printList(const ErrorList &list, std::ostream &out)
{
    for (const std::string &row : list.rows) {
        if (!row.empty())
            out << row << "\n";
    }
    // When the controller stores more faults than the grid holds, a footer gives the stored count
    // and the ErrorGridRows limit.
    if (list.notShown() > 0)
        out << "(" << list.count << " faults stored, the first " << ErrorGridRows << " shown)\n";
    out << std::flush;
}

void tellFaults(const DiagCliOptions &o, const ErrorList &list)
{
    if (!o.faultsRead)
        return;
    std::vector<std::uint16_t> codes;
    for (const FaultEntry &f : list.faults)
        codes.push_back(f.code);
    o.faultsRead(codes, list.count);
}

int readError(const ErrorReadResult &r, std::ostream &err)
{
    err << "kelvane-cli: " << ErrorReadFailedText << " (first half " << (r.firstHalfAccepted ? "accepted" : "rejected")
        << ", second half " << (r.secondHalfAccepted ? "accepted" : "rejected") << ")\n";
    return DiagExitNoData;
}

int interrupted(std::ostream &err)
{
    err << "kelvane-cli: interrupted\n";
    return DiagExitInterrupted;
}

int notConnected(std::ostream &err)
{
    err << "kelvane-cli: not connected to a controller\n";
    return DiagExitNotConnected;
}

} // namespace

DiagWait waitForLiveRecord(ControllerSession &s, const DiagCliOptions &o)
{
    // The condition is always true, so the wait ends on the first accepted decoded reply.
    return pollUntil(s, o, FirstRecordDecodes, [] { return true; });
}

DiagWait collectTroubleCodes(ControllerSession &s, const DiagCliOptions &o, std::vector<std::string> &codes)
{
    TroubleCodeCollector collector;
    collector.start();
    // Codes are copied out only when the collector reports a complete pass; on cancel or timeout
    // the output vector is left untouched.
    const Wait w = pollUntil(s, o, TroubleCodeDecodes, [&] { return collector.take(s.live); });
    if (w == Wait::Done)
        codes = troubleCodes(s.live);
    return w;
}

int runErrorsCommand(
    ControllerSession &s, const DiagCliOptions &o, std::istream &in, std::ostream &out, std::ostream &err)
{
    if (!connected(s))
        return notConnected(err);
    ErrorMemory memory(s);
    ErrorReadResult r = memory.read();
    if (r.status != ErrorReadStatus::Read)
        return readError(r, err);
    ErrorList list = memory.list();
    printList(list, out);
    tellFaults(o, list);
    if (!o.clear)
        return DiagExitOk;
    if (!confirmed(o, "Erase the error memory of the controller?", in, err)) {
        err << "kelvane-cli: nothing erased\n";
        return DiagExitNotErased;
    }

    // The controller reports the erase by moving the error-change marker of its live record.
    std::uint16_t before = 0;
    // The marker is taken from an accepted live reply before the erase, giving the later
    // comparison a baseline; if no reply is accepted, nothing is erased.
    switch (pollUntil(s, o, FirstRecordDecodes, [&] {
        before = s.live.u16(rec::ErrorChangeMarker);
        return true;
    })) {
    case Wait::Cancelled:
        return interrupted(err);
    case Wait::TimedOut:
        err << "kelvane-cli: no live reply accepted; nothing erased\n";
        return DiagExitNoData;
    case Wait::Done:
        break;
    }
    memory.erase();
    if (o.faultsErased)
        o.faultsErased();
    const Wait moved
        = pollUntil(s, o, EraseReportDecodes, [&] { return s.live.u16(rec::ErrorChangeMarker) != before; });
    if (moved == Wait::Cancelled)
        return interrupted(err);
    // A timeout here is only a warning; the memory is still read again, and the remaining fault
    // count decides the exit code.
    if (moved == Wait::TimedOut)
        err << "kelvane-cli: the controller did not report a change of its error memory\n";
    r = memory.read();
    if (r.status != ErrorReadStatus::Read)
        return readError(r, err);
    list = memory.list();
    // The heading goes to err while the list goes to out, so standard output holds only fault
    // rows.
    err << "error memory after the erase:\n" << std::flush;
    printList(list, out);
    tellFaults(o, list);
    // Any fault left after the erase makes the command fail with DiagExitNoData.
    if (list.count != 0) {
        err << "kelvane-cli: the controller still reports " << list.count << " fault(s)\n";
        return DiagExitNoData;
    }
    return DiagExitOk;
}

int runDtcCommand(ControllerSession &s, const DiagCliOptions &o, std::istream &in, std::ostream &out, std::ostream &err)
{
    if (!connected(s))
        return notConnected(err);
    if (o.clear) {
        if (!confirmed(o, "Erase the trouble codes of the car?", in, err)) {
            err << "kelvane-cli: nothing erased\n";
            return DiagExitNotErased;
        }
        obdEraseTroubleCodes(s); // the erase, 1000 ms, then the read
        if (o.troubleCodesErased)
            o.troubleCodesErased();
    } else {
        obdReadTroubleCodes(s);
    }

    std::vector<std::string> codes;
    // The same collection runs whether the codes were erased first or only read.
    const Wait w = collectTroubleCodes(s, o, codes);
    if (w == Wait::Cancelled)
        return interrupted(err);
    if (w == Wait::TimedOut) {
        err << "kelvane-cli: the controller delivered no complete trouble-code list (is OBD/CAN enabled?)\n";
        return DiagExitNoData;
    }
    for (const std::string &c : codes)
        out << c << "\n";
    out << std::flush;
    if (o.troubleCodesRead)
        o.troubleCodesRead(codes);
    if (codes.empty())
        err << "no trouble codes\n";
    // Codes remaining are a failure only after an erase; a plain read with codes still returns
    // DiagExitOk.
    if (o.clear && !codes.empty()) {
        err << "kelvane-cli: the car still reports " << codes.size() << " trouble code(s)\n";
        return DiagExitNoData;
    }
    return DiagExitOk;
}

} // namespace kelvane
