/*
 * Turns the undo policy's verdicts and the results of a replay into the English menu texts and
 * sentences the fitter sees. The functions only format. They take the action, reason, held-for
 * text or counts from their callers and decide nothing about whether a replay may go. verb
 * supplies the word Undo or Redo that most of the messages share.
 */
#include "UndoTexts.h"

namespace kelvane {

namespace {

// Only two directions exist, so anything but Undo reads as Redo.
QString verb(ReplayDirection direction)
{
    return direction == ReplayDirection::Undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
}

} // namespace

QString undoText(const ChangeHistory &history, bool undo)
{
    // With an empty stack the menu text is the bare verb, with no action after it.
    const ChangeHistory::Item *item = undo ? history.nextUndo() : history.nextRedo();
    const QString name = verb(undo ? ReplayDirection::Undo : ReplayDirection::Redo);
    return item ? QStringLiteral("%1 %2").arg(name, item->entry.action) : name;
}

QString replayBlockText(ReplayBlock block, ReplayDirection direction, const QString &action, const std::string &heldFor)
{
    const bool undo = direction == ReplayDirection::Undo;
    switch (block) {
    // CanReplay has no message. It breaks out to the empty string at the end, as does any value
    // outside the enum.
    case ReplayBlock::CanReplay:
        break;
    case ReplayBlock::NothingToReplay:
        return undo ? QStringLiteral("Nothing to undo.") : QStringLiteral("Nothing to redo.");
    case ReplayBlock::NotConnected:
        return QStringLiteral("%1 of \"%2\" needs the controller connected: nothing was sent.")
            .arg(verb(direction), action);
    // heldFor comes from LinkFacts and is put in as given, as the clause after the colon.
    case ReplayBlock::WritesHeld:
        return QStringLiteral("%1 waits: %2. Nothing was sent.").arg(verb(direction), QString::fromStdString(heldFor));
    case ReplayBlock::OtherConnection:
        return QStringLiteral("\"%1\" was sent on another connection: a controller was connected since, and it may "
                              "be another car. Nothing was sent.")
            .arg(action);
    // The word differs by direction: an undo is refused when the controller no longer holds what
    // the entry sent, a redo when it no longer holds what the entry found.
    case ReplayBlock::ImageDiffers:
        return QStringLiteral("The controller no longer holds what \"%1\" %2 (it was changed since, or read "
                              "again after a reconnect): nothing was sent. The change stays in the history.")
            .arg(action, undo ? QStringLiteral("sent") : QStringLiteral("found"));
    }
    return QString();
}

// Only WritesHeld uses heldFor, and only the two Later reasons use blocking; every other reason
// ignores both.
QString notUndoableText(NotUndoable reason, const QString &blocking, const std::string &heldFor)
{
    switch (reason) {
    case NotUndoable::UndoneAlready:
        return QStringLiteral("It is undone already (Redo sends it again).");
    case NotUndoable::Event:
        return QStringLiteral("It is an event (an erase, a mode or an injector switch): events are listed, never "
                              "undone.");
    case NotUndoable::UndoOrRedo:
        return QStringLiteral("It is an undo or a redo: Undo and Redo take it back.");
    case NotUndoable::CutOffUpload:
        return QStringLiteral("It is an upload that was cut off: the restore point made before it takes it back.");
    case NotUndoable::BeforeUnknown:
        return QStringLiteral("It was sent outside an action: what the controller held before it is not known.");
    case NotUndoable::EarlierRun:
        return QStringLiteral("It was sent in an earlier run of the program, on another connection.");
    case NotUndoable::OtherConnection:
        return QStringLiteral("It was sent on another connection: a controller was connected since, and it may "
                              "be another car.");
    case NotUndoable::OffTheList:
        return QStringLiteral("It is no longer on the undo list (a later upload was cut off, or it changed "
                              "nothing).");
    case NotUndoable::NotConnected:
        return QStringLiteral("No controller is connected.");
    case NotUndoable::WritesHeld:
        return QString::fromStdString(heldFor) + QStringLiteral(": nothing can be sent now.");
    case NotUndoable::LaterOnOtherConnection:
        return QStringLiteral("\"%1\" was sent on another connection: a controller was connected since.").arg(blocking);
    case NotUndoable::LaterChanged:
        return QStringLiteral("\"%1\" was changed since: the controller no longer holds what it sent.").arg(blocking);
    }
    return QString();
}

QString undoBackQuestion(int steps, const JournalEntry &oldest)
{
    // The entry's time is shown in local time, to the second.
    const QString when = oldest.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One step gets the singular sentence. Any other count, zero included, gets the plural one,
    // which also says the newest go first.
    if (steps == 1)
        return QStringLiteral("Take back 1 change, \"%1\" of %2?\n\nIts values before go to the controller.")
            .arg(oldest.action, when);
    // The first arg fills %1 with the count. The next fills %2 and %3 with the action and the
    // time.
    return QStringLiteral("Take back %1 changes, the newest first, back to and including \"%2\" of %3 (the "
                          "oldest of them)?\n\nTheir values before go to the controller.")
        .arg(steps)
        .arg(oldest.action, when);
}

QString frameName(const JournalFrame &f)
{
    // Byte and word frames are named by their index. A command frame breaks out of the switch and
    // takes its command's name.
    switch (f.type) {
    case JournalFrame::Type::Byte:
        return QStringLiteral("byte %1").arg(f.index);
    case JournalFrame::Type::Word:
        return QStringLiteral("word %1").arg(f.index);
    case JournalFrame::Type::Command:
        break;
    }
    return QString::fromLatin1(commandName(f.command));
}

QString framesSentText(ReplayDirection direction, const QString &action, int sent)
{
    // The verb and action fill %1 and %2 first, then the count fills %3: with 12 sent, the text
    // ends in "12 frames sent."
    return QStringLiteral("%1 of \"%2\": %3 frames sent.").arg(verb(direction), action).arg(sent);
}

QString framesStoppedText(
    ReplayDirection direction, const QString &action, const JournalFrame &refused, int sent, int total)
{
    // The first arg fills the verb, action and frame name, and the next three fill the counts.
    // With 3 of 5 sent, the text says 3 of 5 frames were sent and 2 were not.
    return QStringLiteral("%1 of \"%2\" stopped: the port did not take %3. %4 of %5 frames were sent, "
                          "%6 were not; the controls show what the controller was sent.")
        .arg(verb(direction), action, frameName(refused))
        .arg(sent)
        .arg(total)
        .arg(total - sent);
}

QString uploadReplayText(ReplayDirection direction, const QString &action, bool done, const std::string &uploadMessage)
{
    // done picks the committed sentence. Otherwise the upload's own message follows the colon as
    // given.
    return done ? QStringLiteral("%1 of \"%2\": the whole image was sent and committed.").arg(verb(direction), action)
                : QStringLiteral("%1 of \"%2\" stopped: %3")
                      .arg(verb(direction), action, QString::fromStdString(uploadMessage));
}

} // namespace kelvane
