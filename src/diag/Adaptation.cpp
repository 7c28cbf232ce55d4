/*
 * Runs the guided adaptation as a state machine. start() and next() lead into states 1 and 2. Each
 * step() then moves through the petrol sampling (2), the forced start values (3), the pressure
 * wait and write (4), two enrichment searches (5 and 7) split by a mask change (6), the
 * cylinder-by-cylinder mask release (8-13), the finish (14), and the abort wrap-up (15), ending in
 * state 16. Every command and setting write goes through the session's write dispatcher, and each
 * setting is first encoded into the session image. What the window must show is gathered in the
 * AdaptationUpdate each public call returns, stamped with state and counter by update().
 */
#include "Adaptation.h"

#include "FieldCodec.h"
#include "FieldTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvane {

namespace {

struct TextDef {
    int id;
    const char *text;
};

// Indexed directly by AdaptText's value, so the entry order must match the enum exactly; NoReply
// comes last with id 0 because it has no language id.
const std::array<TextDef, AdaptTextCount> Texts = { {
    { 101201, "Adapt. commands: /n- Press START to make adaptation" },
    { 101202, "Wait for reducer 50 \u00B0C, then press START" },
    { 101203, "TURN OFF Air Condiotion, TURN ON: lights and FAN to make load. After, press NEXT" },
    { 101204, "Wait few seconds......" },
    { 101205, "......" },
    { 101206, "WorkPresSet..." },
    { 101207, "SettingEnrichment C1" },
    { 101208, "......" },
    { 101209, "SettingEnrichment C2" },
    { 101210, "SettingEnrichment C3" },
    { 101211, "SettingEnrichment C4" },
    { 101212, "SettingEnrichment C5" },
    { 101213, "SettingEnrichment C6" },
    { 101214, "SettingEnrichment C7" },
    { 101215, "SettingEnrichment C8" },
    { 101216, "Adaptation Finished" },
    { 101217, "inappropriate injectors size" },
    { 0, "Adaptation aborted: no reply from the ECU" },
} };

// Bit 0 of the petrol-injector override mask is cylinder 1; the procedure forces petrol on the
// other cylinders and gives them back to gas one at a time.
constexpr std::uint8_t Cylinder1 = 0x01;
constexpr std::uint8_t ForcedFrom2 = 0xFE; // state 3: cylinders 2-8 on petrol
// States 6 and 8-13: the cylinders still forced on petrol.
constexpr std::uint8_t maskOfState(int state)
{
    // Each state after 6 clears one more low bit, so one more cylinder goes back to gas per step;
    // state 7 keeps the state-6 mask while its search runs, and any unlisted state, 13 included,
    // forces none.
    switch (state) {
    case 6:
        return 0xFC;
    case 8:
        return 0xF8;
    case 9:
        return 0xF0;
    case 10:
        return 0xE0;
    case 11:
        return 0xC0;
    case 12:
        return 0x80;
    default:
        return 0x00; // 13
    }
}

// The start values forced in state 3.
constexpr double StartIdleCorrectionMs = 0.8;
constexpr double StartEnrichment = 10;
constexpr double StartCylinderTimeSec = 2;
// Subtracted from the live pressure difference when state 4 sets the work pressure.
constexpr double PressureBelowDifferenceBar = 0.1;

} // namespace

// Precondition: text must be one of the enum's values, since Texts is indexed without a check.
int adaptTextId(AdaptText text)
{
    return Texts[static_cast<std::size_t>(text)].id;
}
const char *adaptDefaultText(AdaptText text)
{
    return Texts[static_cast<std::size_t>(text)].text;
}

const char *adaptOutcomeText(AdaptOutcome outcome)
{
    switch (outcome) {
    case AdaptOutcome::Finished:
        return "finished";
    case AdaptOutcome::InjectorsUnsuitable:
        return "inappropriate injectors size";
    case AdaptOutcome::NoReply:
        return "no reply from the ECU";
    case AdaptOutcome::Stopped:
        return "stopped";
    }
    // Reached only for a value outside the enum.
    return "";
}

void Adaptation::end(AdaptOutcome outcome, AdaptationUpdate &u)
{
    // Told once, and only for a procedure that went past its wait for NEXT (it changed settings,
    // or was about to).
    if (m_begun)
        u.ended = outcome;
    // Cleared either way, so a second end() for the same run reports nothing.
    m_begun = false;
}

// Every public method returns through here, so each update carries the state and counter as they
// are after the call.
AdaptationUpdate Adaptation::update(AdaptationUpdate u) const
{
    u.state = m_state;
    u.counter = m_counter;
    return u;
}

AdaptText Adaptation::stateText() const
{
    // State 15 shows its abort reason (T15 or NoReply); other states map by offset: state 0 gives
    // T0, state 1 gives index 2 = T1 (skipping Cold), state 14 gives index 15 = T14.
    if (m_state == 15)
        return m_abortText;
    return static_cast<AdaptText>(m_state == 0 ? 0 : m_state + 1); // T1 follows Cold
}

float Adaptation::sample() const
{
    // Injector 1's petrol opening time from the current live record; both the petrol reference and
    // the gas sums are built from it.
    return static_cast<float>(m_s.live.injPetrol(1));
}

void Adaptation::sendMask(std::uint8_t forced)
{
    LiveData &live = m_s.live;
    // Keeps only bit 0 of the mask now in the live record and ORs in the forced bits, e.g. held
    // 0x01 with forced 0xFC gives 0xFD; the byte is stored in the live record first, then the word
    // is sent.
    live.setU8(rec::PetrolOverrideWord, static_cast<std::uint8_t>((live.petrolOverrideMask() & Cylinder1) | forced));
    m_s.writes.command(ControllerCommand::PetrolOverrideWord, live.u16(rec::PetrolOverrideWord));
}

void Adaptation::sendMaskCleared()
{
    m_s.live.setU8(rec::PetrolOverrideWord, 0);
    m_s.writes.command(ControllerCommand::PetrolOverrideWord, m_s.live.u16(rec::PetrolOverrideWord));
}

void Adaptation::abort(AdaptText reason)
{
    // Petrol mode is sent before the mask is cleared; the outcome is told by the next step() in
    // state 15, not here.
    m_s.writes.command(ControllerCommand::ModePetrol);
    m_state = 15;
    m_abortText = reason;
    sendMaskCleared();
}

int Adaptation::enrichment() const
{
    // Read back from the image, decoded and rounded; 0 when the field is missing from the table,
    // which enrichmentSearch then treats as a real value.
    const FieldDef *f = findField(QStringLiteral("WzbogacenieGlowne"));
    if (!f)
        return 0;
    return static_cast<int>(std::lround(decodeField(m_s.image, *f, DecodeContext { m_s.timeBases }).number));
}

void Adaptation::writeSetting(const char *field, double value, AdaptationUpdate &u)
{
    // An unknown field name makes the call a no-op: nothing is written and no control is reported.
    const FieldDef *f = findField(QString::fromLatin1(field));
    if (!f)
        return;
    // The setting's own write-back: into the image, then the writes it asks for, in order.
    const ActionScope action(m_s.writes, std::string("adaptation: ") + field);
    for (const ImageWrite &w : encodeField(m_s.image, *f, value, DecodeContext { m_s.timeBases }))
        m_s.writes.write(w);
    const std::string control = f->control;
    // Each control is listed once however often its setting is written; fields without a control
    // are written but not reported.
    if (!control.empty()
        && std::find(u.changedControls.begin(), u.changedControls.end(), control) == u.changedControls.end())
        u.changedControls.push_back(control);
}

void Adaptation::forceStartValues(AdaptationUpdate &u)
{
    // Idle correction and enrichment are set while still on petrol, then gas mode is sent, then
    // cylinder time, then the mask putting cylinders 2-8 back on petrol; T3 is set here, which is
    // why step() leaves state 3's text alone.
    writeSetting("OffsetGlowny", StartIdleCorrectionMs, u);
    writeSetting("WzbogacenieGlowne", StartEnrichment, u);
    u.text = AdaptText::T3;
    m_s.writes.command(ControllerCommand::ModeGas);
    writeSetting("CylinderTime", StartCylinderTimeSec, u);
    sendMask(ForcedFrom2);
}

void Adaptation::enrichmentSearch(int nextState, AdaptationUpdate &u)
{
    // One gas sample per accepted reply; the decision comes on the call after the series, so a
    // series takes AdaptSamples + 1 steps.
    if (m_counter < AdaptSamples) {
        m_gasSum += sample();
        ++m_counter;
        return;
    }
    const float reference = m_petrolSum;
    int e = enrichment();
    // Above the band raises the enrichment by one and below lowers it, each restarting the series;
    // only a sum within reference ± AdaptBand moves on. E.g. reference 30000: 32500 gives +1,
    // 28500 gives -1, 31000 moves on.
    if (m_gasSum > reference + AdaptBand) {
        if (e < AdaptMaxEnrichment) {
            writeSetting("WzbogacenieGlowne", e + 1, u);
            e = enrichment();
        }
        m_counter = 0;
        m_gasSum = 0;
    } else if (m_gasSum < reference - AdaptBand) {
        if (e > AdaptMinEnrichment) {
            writeSetting("WzbogacenieGlowne", e - 1, u);
            e = enrichment();
        }
        m_counter = 0;
        m_gasSum = 0;
    } else {
        m_state = static_cast<std::uint8_t>(nextState);
    }
    // Checked on every decision, a move-on included: reaching -10 or 40 aborts with T15 and
    // overrides nextState.
    if (e <= AdaptMinEnrichment || e >= AdaptMaxEnrichment)
        abort(AdaptText::T15);
}

AdaptationUpdate Adaptation::start()
{
    AdaptationUpdate u;
    // Too cold: nothing is sent and the state is left as it was.
    if (m_s.live.s16(rec::TempReducer) < AdaptMinReducerTemp) {
        u.text = AdaptText::Cold;
        return update(u);
    }
    // All progress is reset, so START while running begins anew; m_begun stays false until NEXT,
    // so a run stopped before that reports no outcome.
    m_s.writes.command(ControllerCommand::ModePetrol);
    m_running = true;
    m_begun = false;
    m_state = 1;
    m_counter = 0;
    m_petrolSum = 0;
    m_gasSum = 0;
    m_abortText = AdaptText::T15;
    u.startEnabled = false;
    u.nextEnabled = true;
    return update(u);
}

AdaptationUpdate Adaptation::stop()
{
    AdaptationUpdate u;
    // State 16 has already told its end, so only earlier states report Stopped.
    if (m_running && m_state < 16)
        end(AdaptOutcome::Stopped, u);
    m_begun = false;
    m_running = false;
    m_state = 0;
    m_counter = 0;
    u.startEnabled = true;
    return update(u);
}

AdaptationUpdate Adaptation::linkLost()
{
    AdaptationUpdate u;
    if (!m_running)
        return update(u);
    // Deferred because nothing can be sent now; the flag stays set until reconnected(), since
    // start() and stop() leave it alone.
    m_restoreOnReconnect = true;
    if (m_state < 16)
        end(AdaptOutcome::NoReply, u);
    m_running = false;
    m_state = 0;
    m_counter = 0;
    u.text = AdaptText::NoReply;
    u.startEnabled = true;
    return update(u);
}

void Adaptation::reconnected()
{
    if (!m_restoreOnReconnect)
        return;
    m_restoreOnReconnect = false;
    // Runs once per lost link; it puts the controller where abort() would, without touching the
    // procedure's state.
    m_s.writes.command(ControllerCommand::ModePetrol);
    sendMaskCleared();
}

AdaptationUpdate Adaptation::next()
{
    // Only the wait in state 1 advances; resetting the counter gives state 2 a full petrol series.
    if (m_running && m_state == 1) {
        m_begun = true;
        m_state = 2;
        m_counter = 0;
    }
    return update({});
}

AdaptationUpdate Adaptation::step()
{
    AdaptationUpdate u;
    if (!m_running || m_state > 16)
        return update(u);
    // Only states 1-14 need fresh data; states 15 and 16 run on without a reply, so an abort still
    // reaches its end.
    if (m_state >= 1 && m_state <= 14 && !m_s.polling.lastReplyAccepted()) {
        // The record is the last accepted one again: nothing to sample or act on.
        if (m_s.polling.stats().rejectedInARow >= AdaptNoReplyLimit)
            abort(AdaptText::NoReply);
        else
            u.text = stateText();
        return update(u);
    }
    // State 16 keeps the last text shown (Finished or the abort text); state 3's text comes from
    // forceStartValues.
    if (m_state != 16 && m_state != 3)
        u.text = stateText();
    switch (m_state) {
    case 0:
        break;
    case 1:
        m_counter = 0; // waits for NEXT
        break;
    case 2:
        // Counter 0-99 adds 100 samples to the petrol reference; the 101st step only moves to
        // state 3.
        if (m_counter < AdaptSamples) {
            m_petrolSum += sample();
            ++m_counter;
        } else {
            m_counter = 0;
            m_state = 3;
        }
        break;
    case 3:
        forceStartValues(u);
        m_state = 4;
        break;
    case 4:
        // Counts 101 steps after the start values, then on the 102nd sets the work pressure: a raw
        // difference of 1250 gives 1.25 - 0.1 = 1.15 bar.
        if (m_counter < AdaptPressureWaitSteps) {
            ++m_counter;
        } else {
            const double bar = m_s.live.u16(rec::PresDiff) * 0.001 - PressureBelowDifferenceBar;
            writeSetting("CisnieniePracy", bar, u);
            m_counter = 0;
            m_state = 5;
        }
        break;
    case 5:
        enrichmentSearch(6, u);
        break;
    case 6:
        // Gives cylinder 2 back to gas and restarts the gas series for the second search.
        sendMask(maskOfState(6));
        m_counter = 0;
        m_gasSum = 0;
        m_state = 7;
        break;
    case 7:
        enrichmentSearch(8, u);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        // One more cylinder back to gas per step, with no sampling between; state 13 sends an
        // empty forced set and moves to 14.
        sendMask(maskOfState(m_state));
        ++m_state;
        break;
    case 14:
        u.startEnabled = true;
        u.nextEnabled = false;
        // The mask is cleared before the end is told; START is enabled again for a new run.
        sendMaskCleared();
        m_state = 16;
        end(AdaptOutcome::Finished, u);
        break;
    case 15:
        u.startEnabled = true;
        u.nextEnabled = false;
        m_state = 16;
        // The abort reason picks the outcome: NoReply for the reply limit, otherwise the
        // enrichment limit.
        end(m_abortText == AdaptText::NoReply ? AdaptOutcome::NoReply : AdaptOutcome::InjectorsUnsuitable, u);
        break;
    default: // 16: finished, nothing more
        break;
    }
    return update(u);
}

} // namespace kelvane
