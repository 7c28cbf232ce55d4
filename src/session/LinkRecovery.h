#pragma once
// Finding the controller again after the link was lost (the adapter pulled, the controller
// silent): the same port is opened and greeted again every second or so, at once when the caller
// saw its device come back; when it stays away for a while every port is tried, as the autoconnect
// scan does. Ports that another program holds do not open (they are opened exclusively) and are
// left alone.
//
// Live first: a controller that greets has polling switched back on at once, so readings return
// within a record or two. Its image is then read block by block between two polls (one block after
// each received record, from the first accepted record on) into a copy of its own beside the
// session's image, so the caller can tell whether anything changed while the link was down. From the
// loss until the caller has settled that compare, every write is held back in the session's
// dispatcher: nothing reaches a controller whose settings are not known.
//
// The clock is the caller's: the window passes the time of its timer, tests a virtual one. Nothing
// is written to the controller here.

#include "ParameterImage.h"

#include <cstdint>
#include <functional>

namespace kelvane {

struct ControllerSession;

// Why writes are held, as the fitter is told.
extern const char *const LinkLostText; // "link lost"
extern const char *const CheckingSettingsText; // "checking the controller's settings…"

struct RecoveryTiming {
    int retryMs = 1000; // between two attempts
    // A device that came back but whose controller did not answer yet (still starting up) is tried
    // again this soon, a few times, before the attempts fall back to retryMs.
    int soonAfterReturnMs = 250;
    int soonAfterReturnTries = 3;
    int otherPortsAfterMs = 10000; // the same port alone until then
    // Receive ticks without an accepted record after which the compare starts anyway.
    int compareAfterReceives = 4;
};

enum class RecoveryPhase {
    Off, // no link was lost (or the caller settled the last recovery)
    Looking, // the controller is gone: attempts find it
    Comparing, // it greeted, polling runs, its image is read between polls
    Compared, // its whole image is read (controllerImage); writes stay held until finish()
};

enum class RecoveryResult {
    NotDue, // nothing was done
    StillGone, // an attempt found no controller
    Found, // a controller greeted: polling is on again, the compare has begun
    BlockRead, // one image block of the compare was asked for
    LostAgain, // the link went (or the image could not be read) during the compare: looking again
    Compared, // the compare's last block came: controllerImage() holds the controller's image
};

class LinkRecovery {
public:
    explicit LinkRecovery(ControllerSession &session, RecoveryTiming timing = {});

    // The link was lost at `nowMs`: the port is closed, polling stays off and writes are held. The
    // port the link was on is tried first. Called again during a compare, the search starts over.
    void begin(double nowMs);
    RecoveryPhase phase() const { return m_phase; }
    bool active() const { return m_phase != RecoveryPhase::Off; }
    // Looking: one attempt when one is due (`deviceBack`: the port's device just appeared, try at
    // once). A controller that greets has polling resumed (Found).
    RecoveryResult attempt(double nowMs, bool deviceBack = false);
    // Comparing: called after every polling tick. A lost link starts the search over; when the
    // tick has just received a record (the line is free until the next request) the next image
    // block is read.
    RecoveryResult afterPoll(double nowMs);
    // The caller has settled what the compare found (or ended the search): writes go out again.
    void finish();
    // Called before every port is tried (the window numbers the ports present anew).
    std::function<void()> beforeScan;

    int lostPort() const { return m_lostPort; } // 1-16
    int foundPort() const { return m_foundPort; }
    double lostAtMs() const { return m_lostAt; }
    double foundAtMs() const { return m_foundAt; }
    int attempts() const { return m_attempts; } // attempts since begin
    int blocksRead() const { return m_nextBlock; } // blocks of the compare delivered so far
    // The controller's image as read by the compare.
    const ImageBytes &controllerImage() const { return m_image; }
    // Whether it equals the session's image.
    bool imageMatches() const;

private:
    bool tryPort(int port);

    ControllerSession &m_s;
    RecoveryTiming m_timing;
    RecoveryPhase m_phase = RecoveryPhase::Off;
    int m_lostPort = 1;
    int m_foundPort = 0;
    double m_lostAt = 0;
    double m_foundAt = 0;
    double m_lastAttempt = 0;
    int m_attempts = 0;
    int m_soonTries = 0; // quick attempts left after the device came back
    int m_nextBlock = 0;
    int m_blockTries = 0;
    std::uint64_t m_receivedAtFound = 0; // accepted + rejected replies when the controller greeted
    std::uint64_t m_acceptedAtFound = 0;
    ImageBytes m_image {};
};

} // namespace kelvane
