/*
 * Runs a settings control's write-back. run finds the control's row; write opens one user action
 * on the session's write dispatcher, then runs the plain write for the control's kind or the row's
 * side-effect code. Each plain write reads the control through SettingsView, encodes the value
 * into the session's image through the field table and sends the result, or only changes the image
 * while no controller is connected. While a QuietScope lives, write and step return before doing
 * anything.
 */
#include "WriteBack.h"

#include "ControllerSession.h"
#include "WriteBackParts.h"

namespace kelvane {

SettingsWriteBack::SettingsWriteBack(ControllerSession &session, SettingsView &view)
    : m_session(session)
    , m_image(session.image)
    , m_view(view)
{
}

DecodeContext SettingsWriteBack::ctx() const
{
    // Built at every call, because a connection changes the session's time bases.
    return DecodeContext { m_session.timeBases };
}

bool SettingsWriteBack::run(const char *control, Trigger trigger)
{
    const SettingsControl *c = settingsControl(control);
    if (!c)
        return false;
    write(*c->field, trigger);
    return true;
}

void SettingsWriteBack::write(const FieldDef &f, Trigger trigger)
{
    if (m_quiet)
        return;
    // Every send below, side effects included, falls inside this action named after the control.
    const ActionScope action(m_session.writes, f.control);
    if (f.effect == SideEffect::None)
        writePlain(f);
    else
        writeEffect(f, trigger);
}

void SettingsWriteBack::step(const FieldDef &track, int step)
{
    if (m_quiet)
        return;
    const ActionScope action(m_session.writes, track.control);
    // setPosition limits the position to the bar's range, so a step at an end (position 100, step
    // +1) keeps 100 and the write still runs.
    m_view.setPosition(track.control, m_view.position(track.control) + step);
    write(track);
}

void SettingsWriteBack::send(const ImageWrites &writes)
{
    // Without a controller the frames go nowhere; the image keeps the change for a later file save.
    if (!m_session.conn.Connected)
        return;
    for (const ImageWrite &w : writes)
        m_session.writes.write(w);
}

// ---------------------------------------------------------------------------------------------------
// The plain shapes

void SettingsWriteBack::writePlain(const FieldDef &f)
{
    switch (f.controlKind) {
    case ControlKind::SpinEdit:
        writeSpin(f);
        break;
    case ControlKind::ComboBox:
        writeCombo(f);
        break;
    case ControlKind::CheckBox:
    case ControlKind::ToggleSwitch:
        writeFlag(f);
        break;
    case ControlKind::TrackBar:
        writeTrack(f);
        break;
    case ControlKind::None:
        break;
    }
}

void SettingsWriteBack::writeSpin(const FieldDef &f, bool force)
{
    NumberEntry entry = m_view.number(f.control);
    // Marking the entry as edited makes writeBackNumber encode the number the control holds
    // instead of keeping the stored value.
    if (force)
        entry.edited = true;
    send(writeBackNumber(m_image, f, entry, ctx()));
}

void SettingsWriteBack::writeCombo(const FieldDef &f)
{
    const int item = m_view.item(f.control);
    if (item < 0) // no selection: nothing to store
        return;
    send(encodeField(m_image, f, item, ctx()));
}

void SettingsWriteBack::writeFlag(const FieldDef &f)
{
    send(encodeField(m_image, f, m_view.isOn(f.control) ? 1 : 0, ctx()));
}

void SettingsWriteBack::writeTrack(const FieldDef &f)
{
    send(encodeField(m_image, f, m_view.position(f.control), ctx()));
    // The percent beside it shows what is stored now.
    if (f.percentEdit)
        m_view.setPercentText(f.percentEdit, shownPercent(m_image, f));
}

} // namespace kelvane
