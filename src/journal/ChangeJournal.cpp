#include "ChangeJournal.h"

#include "ControllerSession.h"
#include "JournalPolicy.h"

#include <algorithm>
#include <set>
#include <utility>

namespace kelvane {

namespace {

// The pauses the editors keep after a frame: a byte as a map cell, a word as an axis point.
constexpr int ByteWaitMs = 5;
constexpr int WordWaitMs = 10;

QString frameName(const JournalFrame &f)
{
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

bool isMapReset(const JournalFrame &f)
{
    return f.type == JournalFrame::Type::Command
        && (f.command == ControllerCommand::ResetMapGas || f.command == ControllerCommand::ResetMapPetrol);
}

} // namespace

ChangeJournal::ChangeJournal(ControllerSession &session)
    : m_s(session)
    , m_recorder(std::make_unique<JournalRecorder>([this](const JournalEntry &e) { onEntry(e); }, &session.conn))
{
    applyJournalPolicy(*m_recorder, session.timeBases);
    m_s.writes.addObserver(m_recorder.get());
}

ChangeJournal::~ChangeJournal()
{
    m_s.writes.removeObserver(m_recorder.get());
}

JournalReadResult ChangeJournal::readFile() const
{
    return m_sink ? m_sink->readAll() : JournalReadResult {};
}

void ChangeJournal::onEntry(const JournalEntry &e)
{
    // Frames the port refused all of reached no controller: nothing changed there to record.
    bool anyTaken = false;
    for (const JournalFrame &f : e.frames)
        anyTaken = anyTaken || f.accepted;
    if (!anyTaken && !m_replaying)
        return;
    m_runEntries.push_back(e);
    if (m_sink) {
        QString error;
        if (m_sink->append(e, &error)) {
            m_fileError.clear();
        } else {
            m_fileError = error.isEmpty() ? QStringLiteral("The journal could not be written.") : error;
            ++m_failedAppends;
            if (appendFailed)
                appendFailed(m_fileError, m_failedAppends);
        }
    }
    if (e.kind == EntryKind::WholeImage)
        m_uploadInterrupted = e.state == EntryState::Interrupted;
    if (!m_replaying)
        m_history.record(e);
    if (changed)
        changed();
}

JournalReadResult ChangeJournal::entries() const
{
    JournalReadResult r = readFile();
    // This run's own entries as they were made (with their connection), and those the disk did
    // not take; the disk's copies of them go.
    std::vector<JournalEntry> merged(m_runEntries.rbegin(), m_runEntries.rend());
    std::set<std::pair<qint64, QString>> ofThisRun;
    for (const JournalEntry &e : m_runEntries)
        ofThisRun.insert({ e.time.toMSecsSinceEpoch(), e.action });
    for (JournalEntry &e : r.entries) {
        const bool known = ofThisRun.count({ e.time.toMSecsSinceEpoch(), e.action }) > 0
            && std::any_of(
                m_runEntries.begin(), m_runEntries.end(), [&](const JournalEntry &m) { return sameEntry(m, e); });
        if (!known)
            merged.push_back(std::move(e));
    }
    std::stable_sort(
        merged.begin(), merged.end(), [](const JournalEntry &a, const JournalEntry &b) { return a.time > b.time; });
    r.entries = std::move(merged);
    return r;
}

void ChangeJournal::connectionMade(bool sameController)
{
    if (sameController)
        m_history.adopt(m_s.conn.connectionId);
    else
        m_history.clear();
    if (changed)
        changed();
}

ReplayBlock ChangeJournal::undoBlock() const
{
    const ChangeHistory::Item *item = m_history.nextUndo();
    if (!item)
        return ReplayBlock::Nothing;
    if (!m_s.conn.Connected)
        return ReplayBlock::NotConnected;
    if (m_s.writes.held())
        return ReplayBlock::WritesHeld;
    if (item->entry.connection != m_s.conn.connectionId)
        return ReplayBlock::OtherConnection;
    return m_history.undoMatches(m_s.image.bytes) ? ReplayBlock::None : ReplayBlock::ImageDiffers;
}

ReplayBlock ChangeJournal::redoBlock() const
{
    const ChangeHistory::Item *item = m_history.nextRedo();
    if (!item)
        return ReplayBlock::Nothing;
    if (!m_s.conn.Connected)
        return ReplayBlock::NotConnected;
    if (m_s.writes.held())
        return ReplayBlock::WritesHeld;
    if (item->entry.connection != m_s.conn.connectionId)
        return ReplayBlock::OtherConnection;
    return m_history.redoMatches(m_s.image.bytes) ? ReplayBlock::None : ReplayBlock::ImageDiffers;
}

UndoReach ChangeJournal::undoReach(const JournalEntry &entry) const
{
    UndoReach r;
    const std::vector<ChangeHistory::Item> &stack = m_history.undoStack();
    std::size_t at = stack.size();
    for (std::size_t k = stack.size(); k-- > 0;)
        if (sameEntry(stack[k].entry, entry)) {
            at = k;
            break;
        }
    if (at == stack.size()) {
        const bool ofThisRun = std::any_of(
            m_runEntries.begin(), m_runEntries.end(), [&](const JournalEntry &m) { return sameEntry(m, entry); });
        const auto &redo = m_history.redoStack();
        if (std::any_of(
                redo.begin(), redo.end(), [&](const ChangeHistory::Item &i) { return sameEntry(i.entry, entry); }))
            r.why = QStringLiteral("It is undone already (Redo sends it again).");
        else if (entry.kind == EntryKind::Event)
            r.why = QStringLiteral("It is an event (an erase, a mode or an injector switch): events are listed, never "
                                   "undone.");
        else if (entry.action.startsWith(QLatin1String("undo: ")) || entry.action.startsWith(QLatin1String("redo: ")))
            r.why = QStringLiteral("It is an undo or a redo: Undo and Redo take it back.");
        else if (entry.kind == EntryKind::WholeImage && entry.state == EntryState::Interrupted)
            r.why = QStringLiteral("It is an upload that was cut off: the restore point made before it takes it back.");
        else if (!entry.beforeKnown)
            r.why = QStringLiteral("It was sent outside an action: what the controller held before it is not known.");
        else if (!ofThisRun)
            r.why = QStringLiteral("It was sent in an earlier run of the program, on another connection.");
        else if (entry.connection != m_s.conn.connectionId || entry.connection != m_history.connection())
            r.why = QStringLiteral("It was sent on another connection: a controller was connected since, and it may "
                                   "be another car.");
        else
            r.why = QStringLiteral("It is no longer on the undo list (a later upload was cut off, or it changed "
                                   "nothing).");
        return r;
    }
    if (!m_s.conn.Connected) {
        r.why = QStringLiteral("No controller is connected.");
        return r;
    }
    if (m_s.writes.held()) {
        r.why = QString::fromStdString(m_s.writes.heldFor()) + QStringLiteral(": nothing can be sent now.");
        return r;
    }
    // The undos in the order they would go, each against the image the ones before it leave.
    ImageBytes image = m_s.image.bytes;
    for (std::size_t k = stack.size(); k-- > at;) {
        const ChangeHistory::Item &item = stack[k];
        if (item.entry.connection != m_s.conn.connectionId) {
            r.why = QStringLiteral("\"%1\" was sent on another connection: a controller was connected since.")
                        .arg(item.entry.action);
            return r;
        }
        if (!imageHolds(item.entry, image, true, item.partial)) {
            r.why = QStringLiteral("\"%1\" was changed since: the controller no longer holds what it sent.")
                        .arg(item.entry.action);
            return r;
        }
        for (const TouchedByte &b : item.entry.bytes)
            if (!(item.entry.kind == EntryKind::WholeImage && b.offset < 2) && !isRequestByte(b.offset))
                image[static_cast<std::size_t>(b.offset)] = b.before;
    }
    r.steps = static_cast<int>(stack.size() - at);
    return r;
}

ReplayResult ChangeJournal::undo(const Uploader &uploader)
{
    return replay(true, uploader);
}

ReplayResult ChangeJournal::redo(const Uploader &uploader)
{
    return replay(false, uploader);
}

ReplayResult ChangeJournal::replay(bool undo, const Uploader &uploader)
{
    ReplayResult r;
    const ChangeHistory::Item *item = undo ? m_history.nextUndo() : m_history.nextRedo();
    r.block = undo ? undoBlock() : redoBlock();
    const QString verb = undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
    if (item)
        r.action = item->entry.action;
    switch (r.block) {
    case ReplayBlock::None:
        break;
    case ReplayBlock::Nothing:
        r.message = undo ? QStringLiteral("Nothing to undo.") : QStringLiteral("Nothing to redo.");
        return r;
    case ReplayBlock::NotConnected:
        r.message
            = QStringLiteral("%1 of \"%2\" needs the controller connected: nothing was sent.").arg(verb, r.action);
        return r;
    case ReplayBlock::WritesHeld:
        r.message
            = QStringLiteral("%1 waits: %2. Nothing was sent.").arg(verb, QString::fromStdString(m_s.writes.heldFor()));
        return r;
    case ReplayBlock::OtherConnection:
        r.message = QStringLiteral("\"%1\" was sent on another connection: a controller was connected since, and it "
                                   "may be another car. Nothing was sent.")
                        .arg(r.action);
        return r;
    case ReplayBlock::ImageDiffers:
        r.message = QStringLiteral("The controller no longer holds what \"%1\" %2 (it was changed since, or read "
                                   "again after a reconnect): nothing was sent. The change stays in the history.")
                        .arg(r.action, undo ? QStringLiteral("sent") : QStringLiteral("found"));
        return r;
    }

    const JournalEntry entry = item->entry; // the stacks change under the replay's own entry
    m_replaying = true;
    if (entry.kind == EntryKind::WholeImage) {
        ImageBytes target = m_s.image.bytes;
        for (const TouchedByte &b : entry.bytes)
            if (b.offset >= 2)
                target[static_cast<std::size_t>(b.offset)] = undo ? b.before : b.after;
        const std::string name = (undo ? "undo: " : "redo: ") + entry.action.toStdString();
        r.upload = uploader ? uploader(target, name, undo ? "undo" : "redo") : UploadResult {};
        r.framesTotal = ImageWordCount;
        r.framesSent = r.upload.wordsSent;
        r.done = r.upload.ok();
        r.message = r.done
            ? QStringLiteral("%1 of \"%2\": the whole image was sent and committed.").arg(verb, r.action)
            : QStringLiteral("%1 of \"%2\" stopped: %3").arg(verb, r.action, QString::fromStdString(r.upload.message));
        // Nothing went out: the stacks are as they were.
        if (r.upload.wordsSent > 0 || r.done)
            undo ? m_history.undone(r.done) : m_history.redone(r.done);
    } else {
        r = sendFrames(entry, undo);
        undo ? m_history.undone(r.done) : m_history.redone(r.done);
    }
    m_replaying = false;
    if (changed)
        changed();
    return r;
}

ReplayResult ChangeJournal::sendFrames(const JournalEntry &entry, bool undo)
{
    ReplayResult r;
    r.action = entry.action;
    // The value each touched byte is to hold.
    std::array<int, ImageSize> target;
    target.fill(-1);
    for (const TouchedByte &b : entry.bytes)
        target[static_cast<std::size_t>(b.offset)] = undo && !isRequestByte(b.offset) ? b.before : b.after;

    // Each image frame once, at its first place, and the map resets where they were.
    std::vector<JournalFrame> frames;
    std::set<std::pair<int, int>> seen;
    for (const JournalFrame &f : entry.frames) {
        if (f.type == JournalFrame::Type::Command) {
            if (isMapReset(f))
                frames.push_back(f);
            continue;
        }
        if (seen.insert({ static_cast<int>(f.type), f.index }).second)
            frames.push_back(f);
    }
    r.framesTotal = static_cast<int>(frames.size());

    const QString verb = undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
    const ActionScope scope(m_s.writes, ((undo ? "undo: " : "redo: ") + entry.action).toStdString());
    for (const JournalFrame &f : frames) {
        bool taken = false;
        if (f.type == JournalFrame::Type::Command) {
            taken = m_s.writes.command(f.command, f.value);
        } else {
            const int first = f.type == JournalFrame::Type::Byte ? f.index : 2 * f.index;
            const int count = f.type == JournalFrame::Type::Byte ? 1 : 2;
            std::uint8_t old[2] = { 0, 0 };
            for (int k = 0; k < count; ++k) {
                const auto at = static_cast<std::size_t>(first + k);
                old[k] = m_s.image.bytes[at];
                if (target[at] >= 0)
                    m_s.image.bytes[at] = static_cast<std::uint8_t>(target[at]);
            }
            taken = m_s.writes.write(
                f.type == JournalFrame::Type::Byte ? ImageWrite::byte(f.index) : ImageWrite::word(f.index));
            if (!taken)
                for (int k = 0; k < count; ++k)
                    m_s.image.bytes[static_cast<std::size_t>(first + k)] = old[k];
        }
        if (!taken) {
            r.message = QStringLiteral("%1 of \"%2\" stopped: the port did not take %3. %4 of %5 frames were sent, "
                                       "%6 were not; the controls show what the controller was sent.")
                            .arg(verb, entry.action, frameName(f))
                            .arg(r.framesSent)
                            .arg(r.framesTotal)
                            .arg(r.framesTotal - r.framesSent);
            return r;
        }
        ++r.framesSent;
        m_s.writes.pause(f.type == JournalFrame::Type::Word ? WordWaitMs : ByteWaitMs);
    }
    r.done = true;
    r.message = QStringLiteral("%1 of \"%2\": %3 frames sent.").arg(verb, entry.action).arg(r.framesSent);
    return r;
}

bool sameEntry(const JournalEntry &a, const JournalEntry &b)
{
    return a.time == b.time && a.action == b.action && a.bytes == b.bytes;
}

QString undoBackQuestion(int steps, const JournalEntry &oldest)
{
    const QString when = oldest.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (steps == 1)
        return QStringLiteral("Take back 1 change, \"%1\" of %2?\n\nIts values before go to the controller.")
            .arg(oldest.action, when);
    return QStringLiteral("Take back %1 changes, the newest first, back to and including \"%2\" of %3 (the "
                          "oldest of them)?\n\nTheir values before go to the controller.")
        .arg(steps)
        .arg(oldest.action, when);
}

QString undoText(const ChangeHistory &history, bool undo)
{
    const ChangeHistory::Item *item = undo ? history.nextUndo() : history.nextRedo();
    const QString verb = undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
    return item ? QStringLiteral("%1 %2").arg(verb, item->entry.action) : verb;
}

} // namespace kelvane
