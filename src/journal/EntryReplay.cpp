/*
 * Carries out an undo or redo of a journal entry. sendEntryFrames() writes each touched byte's
 * before- or after-value into the session image and sends the entry's frames again through the
 * write dispatcher, in recorded order, under one named action scope. A refused frame ends the send
 * and puts its bytes back. wholeImageTarget() builds the image a whole-image replay uploads
 * instead.
 */
#include "EntryReplay.h"

#include "ControllerSession.h"
#include "UndoTexts.h"

#include <array>
#include <set>
#include <utility>

namespace kelvane {

namespace {

// The pauses the editors keep after a frame: a byte as a map cell, a word as an axis point.
constexpr int ByteWaitMs = 5;
// Word frames wait WordWaitMs; byte frames and commands wait ByteWaitMs.
constexpr int WordWaitMs = 10;

bool isMapReset(const JournalFrame &f)
{
    return f.type == JournalFrame::Type::Command
        && (f.command == ControllerCommand::ResetMapGas || f.command == ControllerCommand::ResetMapPetrol);
}

} // namespace

ReplayResult sendEntryFrames(ControllerSession &s, const JournalEntry &entry, ReplayDirection direction)
{
    const bool undo = direction == ReplayDirection::Undo;
    ReplayResult r;
    r.action = entry.action;
    // The value each touched byte is to hold.
    std::array<int, ImageSize> target;
    // -1 marks a byte the entry did not touch; a frame leaves such a byte as the image holds it.
    target.fill(-1);
    for (const TouchedByte &b : entry.bytes)
        target[static_cast<std::size_t>(b.offset)] = undo && !isRequestByte(b.offset) ? b.before : b.after;

    // Each image frame once, at its first place, and the map resets where they were.
    std::vector<JournalFrame> frames;
    // Keyed by type and index, so word 3 and byte 3 are different frames, while a repeat of one
    // frame is sent once.
    std::set<std::pair<int, int>> seen;
    for (const JournalFrame &f : entry.frames) {
        if (f.type == JournalFrame::Type::Command) {
            // Other commands are dropped; only map resets are sent again.
            if (isMapReset(f))
                frames.push_back(f);
            continue;
        }
        if (seen.insert({ static_cast<int>(f.type), f.index }).second)
            frames.push_back(f);
    }
    r.framesTotal = static_cast<int>(frames.size());

    // The scope names the replay, so its frames are recorded as an entry of their own, "undo: ..."
    // or "redo: ...".
    const ActionScope scope(s.writes, ((undo ? "undo: " : "redo: ") + entry.action).toStdString());
    for (const JournalFrame &f : frames) {
        bool taken = false;
        if (f.type == JournalFrame::Type::Command) {
            taken = s.writes.command(f.command, f.value);
        } else {
            // A word frame covers two bytes: word 3 is bytes 6 and 7.
            const int first = f.type == JournalFrame::Type::Byte ? f.index : 2 * f.index;
            const int count = f.type == JournalFrame::Type::Byte ? 1 : 2;
            std::uint8_t old[2] = { 0, 0 };
            for (int k = 0; k < count; ++k) {
                const auto at = static_cast<std::size_t>(first + k);
                old[k] = s.image.bytes[at];
                if (target[at] >= 0)
                    s.image.bytes[at] = static_cast<std::uint8_t>(target[at]);
            }
            taken = s.writes.write(
                f.type == JournalFrame::Type::Byte ? ImageWrite::byte(f.index) : ImageWrite::word(f.index));
            // A refused frame leaves the image as it was before this frame.
            if (!taken)
                for (int k = 0; k < count; ++k)
                    s.image.bytes[static_cast<std::size_t>(first + k)] = old[k];
        }
        if (!taken) {
            // The send stops here with done false; framesSent counts only the frames taken before
            // this one.
            r.message = framesStoppedText(direction, entry.action, f, r.framesSent, r.framesTotal);
            return r;
        }
        ++r.framesSent;
        s.writes.pause(f.type == JournalFrame::Type::Word ? WordWaitMs : ByteWaitMs);
    }
    r.done = true;
    r.message = framesSentText(direction, entry.action, r.framesSent);
    return r;
}

ImageBytes wholeImageTarget(const ImageBytes &now, const JournalEntry &entry, ReplayDirection direction)
{
    ImageBytes target = now;
    // Bytes 0 and 1 (word 0) keep what `now` holds, since every upload sets its own marker there.
    for (const TouchedByte &b : entry.bytes)
        if (b.offset >= 2)
            target[static_cast<std::size_t>(b.offset)] = direction == ReplayDirection::Undo ? b.before : b.after;
    return target;
}

} // namespace kelvane
