/*
 * Sends every image write and state-changing command to Commands through one object, which refuses
 * them all while held and tells each observer about each frame and whether the port took it.
 * write, writeByte, writeWord and writeFrom all meet in write_, and command maps the enum to one
 * Commands call. ActionScope brackets a user action: begin and end share a depth counter, so only
 * the outermost scope is reported, with the image before and after.
 */
#include "WriteDispatcher.h"

#include <algorithm>

namespace kelvane {

const char *commandName(ControllerCommand command)
{
    switch (command) {
    case ControllerCommand::ModeGas:
        return "mode gas";
    case ControllerCommand::ModeAuto:
        return "mode auto";
    case ControllerCommand::ModePetrol:
        return "mode petrol";
    case ControllerCommand::ResetMapPetrol:
        return "reset map petrol";
    case ControllerCommand::ResetMapGas:
        return "reset map gas";
    case ControllerCommand::EraseErrors:
        return "erase errors";
    case ControllerCommand::ObdErase:
        return "OBD erase";
    case ControllerCommand::GasCutOffWord:
        return "gas injectors";
    case ControllerCommand::PetrolOverrideWord:
        return "petrol injectors";
    case ControllerCommand::CommitImage:
        return "commit image";
    }
    // Reached only by a value outside the enum.
    return "";
}

WriteDispatcher::WriteDispatcher(Commands &commands, const ParameterImage &image)
    : m_commands(commands)
    , m_image(image)
{
}

void WriteDispatcher::addObserver(WriteObserver *observer)
{
    // Null and duplicate observers are ignored, so each registered observer hears each event once.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void WriteDispatcher::removeObserver(WriteObserver *observer)
{
    // Removing an observer that was never added changes nothing.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool WriteDispatcher::write_(const std::uint8_t *from, const ImageWrite &write)
{
    // A refused frame is counted but reaches neither the port nor any observer.
    if (held()) {
        ++m_heldBack;
        return false;
    }
    SentImageWrite sent { write, 0 };
    bool accepted = false;
    // The reported value is read only for an index inside the image; otherwise it stays 0.
    if (write.kind == ImageWrite::Kind::Byte) {
        if (write.index >= 0 && write.index < ImageSize)
            sent.value = from[write.index];
        accepted = m_commands.SendImageByte(from, write.index);
    } else {
        // Words are little-endian: bytes 0x34 at 2*index and 0x12 after it give 0x1234.
        if (write.index >= 0 && write.index < ImageWordCount)
            sent.value = static_cast<std::uint16_t>(from[2 * write.index] | (from[2 * write.index + 1] << 8));
        accepted = m_commands.SendImageWord(from, write.index);
    }
    // Observers hear the frame after the port answered, with that answer.
    for (WriteObserver *o : m_observers)
        o->imageWritten(sent, accepted);
    return accepted;
}

bool WriteDispatcher::writeDword(int offset)
{
    // The same two frames as Commands::SendImageDword, each reported.
    const bool low = writeWord(offset / 2);
    // The high word goes out even when the low one failed. Offset 6 sends words 3 and 4 (bytes 6
    // to 9), and the result is true only if both were taken.
    const bool high = writeWord(offset / 2 + 1);
    return low && high;
}

bool WriteDispatcher::command(ControllerCommand what, std::uint16_t data)
{
    if (held()) {
        ++m_heldBack;
        return false;
    }
    // Most commands report nothing: a frame the port refused shows in the failure count.
    const std::uint64_t failedBefore = m_commands.failedWrites();
    bool accepted = true;
    switch (what) {
    case ControllerCommand::ModeGas:
        m_commands.SendModeGas();
        break;
    case ControllerCommand::ModeAuto:
        m_commands.SendModeAuto();
        break;
    case ControllerCommand::ModePetrol:
        m_commands.SendModePetrol();
        break;
    case ControllerCommand::ResetMapPetrol:
        m_commands.SendResetMapPetrol();
        break;
    case ControllerCommand::ResetMapGas:
        m_commands.SendResetMapGas();
        break;
    case ControllerCommand::EraseErrors:
        m_commands.SendEraseErrors();
        break;
    case ControllerCommand::ObdErase:
        m_commands.SendObdErase();
        break;
    case ControllerCommand::GasCutOffWord:
        m_commands.SendGasCutOffWord(data);
        break;
    case ControllerCommand::PetrolOverrideWord:
        m_commands.SendPetrolOverrideWord(data);
        break;
    case ControllerCommand::CommitImage:
        accepted = m_commands.SendCommitImage(data);
        break;
    }
    accepted = accepted && m_commands.failedWrites() == failedBefore;
    for (WriteObserver *o : m_observers)
        o->commandSent(what, data, accepted);
    return accepted;
}

void WriteDispatcher::pause(int ms)
{
    if (held())
        return; // nothing goes out, so nothing needs the pause
    m_commands.link().sleepMs(ms);
}

void WriteDispatcher::begin(const std::string &name, const ImageBytes *before)
{
    // The post-increment sees the old depth: only the scope that lifts it from 0 to 1 notifies,
    // and inner scopes only count.
    if (m_depth++ > 0)
        return;
    for (WriteObserver *o : m_observers)
        o->actionBegun(name, before ? *before : m_image.bytes);
}

void WriteDispatcher::end()
{
    // Only the end that brings the depth back to 0 reports, so two nested scopes give one begin
    // and one end.
    if (--m_depth > 0)
        return;
    for (WriteObserver *o : m_observers)
        o->actionEnded(m_image.bytes);
}

ActionScope::ActionScope(WriteDispatcher &dispatcher, const std::string &name)
    : m_d(dispatcher)
{
    // nullptr makes begin take the PC's image as the snapshot.
    m_d.begin(name, nullptr);
}

ActionScope::ActionScope(WriteDispatcher &dispatcher, const std::string &name, const ImageBytes &before)
    : m_d(dispatcher)
{
    m_d.begin(name, &before);
}

ActionScope::~ActionScope()
{
    // Ending in the destructor closes the action on every way out of the scope, exceptions
    // included.
    m_d.end();
}

} // namespace kelvane
