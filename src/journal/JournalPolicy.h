#pragma once
// What the journal records of an action and in which words, one policy for the window and
// kelvane-cli: the kind of an entry (a map operation when every byte it sent lies in a fuel map, an
// axis or a temperature map), the name an action is recorded under (a settings write names its
// control: the journal names the caption beside it, or a check box's own text) and the settings it
// changed in words (ChangeWords, the captions the pages show).

#include "ChangeWords.h"
#include "JournalEntry.h"
#include "JournalRecorder.h"
#include "LanguageFile.h"

#include <QString>

#include <vector>

namespace kelvane {

EntryKind classifyEntry(const JournalEntry &entry);
// "relay" for the external relay box, "valvetronic" for its check box; other names as they are. The
// captions of `texts` (a loaded language), English when empty.
QString journalActionName(const QString &action, const LanguageTexts &texts = {});
// The settings an action changed, in words, named as journalActionName names their controls.
std::vector<ChangeLine> describeEntry(
    const JournalEntry &entry, const ImageBytes &before, const ImageBytes &after, const TimeBases &timeBases);

// What a visit changed, net: per setting its value before the first change and after the last,
// maps as net cell changes, nothing for a change taken back (by an undo or by hand).
struct NetChanges {
    std::vector<ChangeLine> lines; // in the words of describeChanges; empty: no changes
    // Entries that are listed by their action, oldest first: events (an erase, a mode switch) and
    // writes whose value before is not known.
    std::vector<JournalEntry> listed;
};
// `entries` newest first (as the journal reads them); `current` the image the changes are shown on
// (the controller's image now: the bytes no entry touched, the engine type the speeds are read
// with). Values sent again as they were change nothing.
NetChanges netChanges(const std::vector<JournalEntry> &entries, const ImageBytes &current, const TimeBases &timeBases,
    const FieldCaption &caption);

// Sets the classifier, the namer and the describer of a recorder. `timeBases` is read when an
// entry is described (the session's, which a connection sets) and must outlive the recorder.
void applyJournalPolicy(JournalRecorder &recorder, const TimeBases &timeBases);

} // namespace kelvane
