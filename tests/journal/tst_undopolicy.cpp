// The undo policy without a controller: what Undo and Redo may send now, how far "undo back to
// here" reaches when later undos change what the earlier ones find, why an entry cannot be reached,
// and which stack item a row of the history stands for when two entries are alike in time, action
// and bytes.
#include "UndoPolicy.h"
#include "UndoTexts.h"

#include <QTimeZone>
#include <QtTest>

using namespace kelvane;

Q_DECLARE_METATYPE(JournalEntry)

namespace {

const QDateTime At = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, QTimeZone::utc());
constexpr std::uint32_t Conn = 7;

JournalEntry change(const QString &action, std::vector<TouchedByte> bytes, qint64 ms = 0)
{
    JournalEntry e;
    e.time = At.addMSecs(ms);
    e.action = action;
    e.bytes = std::move(bytes);
    e.connection = Conn;
    return e;
}

// A run's entries and its stacks, recorded as the journal records them.
struct Run {
    std::vector<JournalEntry> entries;
    ChangeHistory history;
    void add(const JournalEntry &e)
    {
        entries.push_back(e);
        history.record(e, entries.size() - 1);
    }
};

LinkFacts link(const ImageBytes &image)
{
    LinkFacts l;
    l.connected = true;
    l.connection = Conn;
    l.image = image;
    return l;
}

} // namespace

class TstUndoPolicy : public QObject {
    Q_OBJECT

private slots:
    // The same change made twice within one millisecond (A and C), a different one between them:
    // each row reaches its own stack item, whatever copy of the entry the list holds.
    void alikeEntriesReachTheirOwnStackItem()
    {
        const JournalEntry a = change(QStringLiteral("relay"), { { 10, 1, 2 } });
        const JournalEntry b = change(QStringLiteral("relay"), { { 10, 2, 1 } });
        Run run;
        run.add(a);
        run.add(b);
        run.add(a); // C
        ImageBytes image {};
        image[10] = 2;

        JournalEntry stored = a; // the records' copy: no connection
        stored.connection = 0;
        // Newest first: C, B, A; once as the records give them, once as run copies where every
        // alike row became the first run entry (A).
        for (const std::vector<JournalEntry> &listed :
            { std::vector<JournalEntry> { stored, b, stored }, std::vector<JournalEntry> { a, b, a } }) {
            const std::vector<StackPlace> places = placeInStacks(listed, run.entries, run.history);
            QCOMPARE(int(places[0].stack), int(StackPlace::Stack::Undo));
            QCOMPARE(places[0].index, std::size_t(2));
            QCOMPARE(places[2].index, std::size_t(0));
            QCOMPARE(*places[2].run, std::size_t(0));
            QCOMPARE(undoReach(run.history, places[0], a, link(image)).steps, 1);
            QCOMPARE(undoReach(run.history, places[1], b, link(image)).steps, 2);
            QCOMPARE(undoReach(run.history, places[2], a, link(image)).steps, 3);
        }
        // A place taken before the stacks changed reaches nothing, though its index is taken again.
        const std::vector<StackPlace> before = placeInStacks({ a, b, a }, run.entries, run.history);
        run.history.undone(true);
        run.add(change(QStringLiteral("other"), { { 11, 1, 2 } }, 1));
        image[10] = 1;
        image[11] = 2;
        QCOMPARE(undoReach(run.history, before[0], a, link(image)).steps, 0);
        QCOMPARE(undoReach(run.history, placeInStacks({ a }, run.entries, run.history)[0], a, link(image)).steps, 0);

        // A third alike row has no entry of this run left: it is the records' alone.
        const std::vector<StackPlace> three = placeInStacks({ stored, stored, stored }, run.entries, run.history);
        QVERIFY(!three[2].run);
        QCOMPARE(int(three[2].stack), int(StackPlace::Stack::Neither));
    }

    // Later undos put back what the earlier ones look for: two changes of one byte are reached
    // together although the image holds neither's first value.
    void reachLooksAtTheImageTheLaterUndosLeave()
    {
        Run run;
        run.add(change(QStringLiteral("first"), { { 10, 1, 2 } }, 0));
        run.add(change(QStringLiteral("second"), { { 10, 2, 3 }, { 11, 5, 6 } }, 1));
        ImageBytes image {};
        image[10] = 3;
        image[11] = 6;
        const auto places = placeInStacks({ run.entries[1], run.entries[0] }, run.entries, run.history);
        QCOMPARE(undoReach(run.history, places[1], run.entries[0], link(image)).steps, 2);

        // Another tool changed byte 11: the second is in the way of both.
        image[11] = 9;
        const UndoReach r = undoReach(run.history, places[1], run.entries[0], link(image));
        QCOMPARE(r.steps, 0);
        QCOMPARE(int(*r.reason), int(NotUndoable::LaterChanged));
        QCOMPARE(r.blocking, QStringLiteral("second"));
        QVERIFY(notUndoableText(*r.reason, r.blocking, {}).contains(QStringLiteral("\"second\" was changed since")));
    }

    void whyAnEntryCannotBeReached_data()
    {
        QTest::addColumn<JournalEntry>("entry");
        QTest::addColumn<bool>("ofThisRun");
        QTest::addColumn<int>("reason");
        JournalEntry event = change(QStringLiteral("mode gas"), {});
        event.kind = EntryKind::Event;
        JournalEntry cutOff = change(QStringLiteral("load"), { { 20, 1, 2 } });
        cutOff.kind = EntryKind::WholeImage;
        cutOff.state = EntryState::Interrupted;
        JournalEntry outside = change(QStringLiteral("write"), { { 21, 1, 2 } });
        outside.beforeKnown = false;
        JournalEntry older = change(QStringLiteral("older"), { { 22, 1, 2 } });
        older.connection = Conn - 1;
        QTest::newRow("event") << event << true << int(NotUndoable::Event);
        QTest::newRow("an undo") << change(QStringLiteral("undo: relay"), { { 23, 2, 1 } }) << true
                                 << int(NotUndoable::UndoOrRedo);
        QTest::newRow("an upload cut off") << cutOff << true << int(NotUndoable::CutOffUpload);
        QTest::newRow("sent outside an action") << outside << true << int(NotUndoable::BeforeUnknown);
        QTest::newRow("an earlier run") << change(QStringLiteral("then"), { { 24, 1, 2 } }) << false
                                        << int(NotUndoable::EarlierRun);
        QTest::newRow("an earlier connection") << older << true << int(NotUndoable::OtherConnection);
        QTest::newRow("changed nothing") << change(QStringLiteral("same"), { { 25, 3, 3 } }) << true
                                         << int(NotUndoable::OffTheList);
    }
    void whyAnEntryCannotBeReached()
    {
        QFETCH(JournalEntry, entry);
        QFETCH(bool, ofThisRun);
        QFETCH(int, reason);
        Run run;
        if (ofThisRun) {
            // The journal lists every entry of the run and stacks none of its own replays.
            run.entries.push_back(entry);
            if (!entry.action.startsWith(QLatin1String("undo: ")))
                run.history.record(entry, run.entries.size() - 1);
        }
        run.add(change(QStringLiteral("stacked"), { { 30, 1, 2 } }, 5));
        ImageBytes image {};
        image[30] = 2;
        const StackPlace place = placeInStacks({ entry }, run.entries, run.history).front();
        const UndoReach r = undoReach(run.history, place, entry, link(image));
        QCOMPARE(r.steps, 0);
        QVERIFY(r.reason);
        QCOMPARE(int(*r.reason), reason);
        QVERIFY(!notUndoableText(*r.reason, r.blocking, {}).isEmpty());
    }

    // On the stack, but the link says no; undone already; a later entry of another connection.
    void theLinkAndTheStacksStandInTheWay()
    {
        Run run;
        run.add(change(QStringLiteral("first"), { { 10, 1, 2 } }, 0));
        run.add(change(QStringLiteral("second"), { { 11, 1, 2 } }, 1));
        ImageBytes image {};
        image[10] = image[11] = 2;
        const auto places = placeInStacks({ run.entries[1], run.entries[0] }, run.entries, run.history);
        LinkFacts l = link(image);
        l.connected = false;
        QCOMPARE(int(*undoReach(run.history, places[1], run.entries[0], l).reason), int(NotUndoable::NotConnected));
        l = link(image);
        l.writesHeld = true;
        l.heldFor = "the link is lost";
        const UndoReach held = undoReach(run.history, places[1], run.entries[0], l);
        QCOMPARE(int(*held.reason), int(NotUndoable::WritesHeld));
        QVERIFY(notUndoableText(*held.reason, {}, l.heldFor).startsWith(QStringLiteral("the link is lost")));

        // The same controller found again under a new number, told to nobody: the stacked entries
        // are another connection's.
        l = link(image);
        l.connection = Conn + 1;
        const UndoReach other = undoReach(run.history, places[1], run.entries[0], l);
        QCOMPARE(int(*other.reason), int(NotUndoable::LaterOnOtherConnection));
        QCOMPARE(other.blocking, QStringLiteral("second"));
        run.history.adopt(Conn + 1);
        QCOMPARE(undoReach(run.history, places[1], run.entries[0], l).steps, 2);

        run.history.undone(true);
        const auto after = placeInStacks({ run.entries[1], run.entries[0] }, run.entries, run.history);
        QCOMPARE(int(after[0].stack), int(StackPlace::Stack::Redo));
        QCOMPARE(int(*undoReach(run.history, after[0], run.entries[1], l).reason), int(NotUndoable::UndoneAlready));
        QCOMPARE(undoReach(run.history, after[1], run.entries[0], l).steps, 1);
    }

    void whatUndoAndRedoMaySendNow()
    {
        Run run;
        const auto block
            = [&run](ReplayDirection d, const LinkFacts &l) { return int(replayBlock(run.history, d, l)); };
        ImageBytes image {};
        QCOMPARE(block(ReplayDirection::Undo, link(image)), int(ReplayBlock::NothingToReplay));
        // Byte 10 and the request word (474) sent together.
        run.add(change(QStringLiteral("source"), { { 10, 1, 2 }, { 474, 0, 2 } }));
        image[10] = 2;
        QCOMPARE(block(ReplayDirection::Undo, link(image)), int(ReplayBlock::CanReplay));
        QCOMPARE(block(ReplayDirection::Redo, link(image)), int(ReplayBlock::NothingToReplay));
        LinkFacts l = link(image);
        l.connected = false;
        QCOMPARE(block(ReplayDirection::Undo, l), int(ReplayBlock::NotConnected));
        l = link(image);
        l.writesHeld = true;
        QCOMPARE(block(ReplayDirection::Undo, l), int(ReplayBlock::WritesHeld));
        l = link(image);
        l.connection = Conn + 1;
        QCOMPARE(block(ReplayDirection::Undo, l), int(ReplayBlock::OtherConnection));
        image[10] = 3;
        QCOMPARE(block(ReplayDirection::Undo, link(image)), int(ReplayBlock::ImageDiffers));

        // An undo that stopped half way: the byte may hold either value, the redo asks the same.
        run.add(change(QStringLiteral("two"), { { 40, 1, 2 }, { 41, 1, 2 } }, 1));
        image[10] = 2;
        image[40] = 1;
        image[41] = 2;
        QCOMPARE(block(ReplayDirection::Undo, link(image)), int(ReplayBlock::ImageDiffers));
        run.history.undone(false);
        QCOMPARE(block(ReplayDirection::Undo, link(image)), int(ReplayBlock::CanReplay));
        run.history.undone(true);
        image[41] = 1;
        QCOMPARE(block(ReplayDirection::Redo, link(image)), int(ReplayBlock::CanReplay));
        QCOMPARE(replayBlockText(ReplayBlock::ImageDiffers, ReplayDirection::Redo, QStringLiteral("two"), {}),
            QStringLiteral("The controller no longer holds what \"two\" found (it was changed since, or read again "
                           "after a reconnect): nothing was sent. The change stays in the history."));
    }

    // What the image is asked to hold: word 0 of an upload and a request word never count.
    void anImageHoldsAnEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("holds"); // After, Before, Either: which answer true
        QTest::newRow("after") << int(EntryKind::Settings) << 10 << 2 << QStringLiteral("AE");
        QTest::newRow("before") << int(EntryKind::Settings) << 10 << 1 << QStringLiteral("BE");
        QTest::newRow("neither") << int(EntryKind::Settings) << 10 << 9 << QString();
        QTest::newRow("an upload's marker word") << int(EntryKind::WholeImage) << 1 << 9 << QStringLiteral("ABE");
        QTest::newRow("word 0 of a settings change") << int(EntryKind::Settings) << 1 << 9 << QString();
        QTest::newRow("the request word") << int(EntryKind::Settings) << 475 << 9 << QStringLiteral("ABE");
    }
    void anImageHoldsAnEntry()
    {
        QFETCH(int, kind);
        QFETCH(int, offset);
        QFETCH(int, held);
        QFETCH(QString, holds);
        JournalEntry e = change(QStringLiteral("x"), { { offset, 1, 2 } });
        e.kind = EntryKind(kind);
        ImageBytes image {};
        image[std::size_t(offset)] = std::uint8_t(held);
        QCOMPARE(imageHolds(e, image, Holds::After), holds.contains(QLatin1Char('A')));
        QCOMPARE(imageHolds(e, image, Holds::Before), holds.contains(QLatin1Char('B')));
        QCOMPARE(imageHolds(e, image, Holds::Either), holds.contains(QLatin1Char('E')));
    }
};

QTEST_GUILESS_MAIN(TstUndoPolicy)
#include "tst_undopolicy.moc"
