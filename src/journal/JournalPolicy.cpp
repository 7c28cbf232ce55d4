/*
 * Chooses an entry's kind from where its bytes lie, names actions by the captions the pages show,
 * and folds a run of entries into net per-byte changes put into words. applyJournalPolicy installs
 * the classifier, the namer and the describer into a recorder, which calls them as it finishes
 * each entry. netChanges works from the per-entry byte lists alone, so it needs only the current
 * image for the bytes no entry touched.
 */
#include "JournalPolicy.h"

#include "FieldTable.h"
#include "MapRegions.h"
#include "SettingCaptions.h"

#include <array>

namespace kelvane {

EntryKind classifyEntry(const JournalEntry &e)
{
    // An entry with no bytes counts as settings; a single byte outside every map region also makes
    // it settings.
    if (e.bytes.empty())
        return EntryKind::Settings;
    for (const TouchedByte &b : e.bytes) {
        bool inMap = false;
        for (const maps::RegionInfo &r : maps::regionTable())
            inMap = inMap || (b.offset >= r.firstByte && b.offset <= r.lastByte());
        if (!inMap)
            return EntryKind::Settings;
    }
    return EntryKind::Map;
}

QString journalActionName(const QString &action, const LanguageTexts &texts)
{
    // The action is converted to Latin-1 for the caption lookup, and a name with no caption is
    // kept as it was given.
    const QString words = settingWords(action.toLatin1().constData(), texts);
    return words.isEmpty() ? action : words;
}

std::vector<ChangeLine> describeEntry(
    const JournalEntry &entry, const ImageBytes &before, const ImageBytes &after, const TimeBases &timeBases)
{
    return describeChanges(entry, before, after, timeBases, [](const FieldDef &field) {
        // A field with an empty control name gets an empty caption.
        return field.control[0] ? journalActionName(QString::fromLatin1(field.control)) : QString();
    });
}

NetChanges netChanges(const std::vector<JournalEntry> &entries, const ImageBytes &current, const TimeBases &timeBases,
    const FieldCaption &caption)
{
    NetChanges net;
    std::array<int, ImageSize> first, last;
    first.fill(-1);
    last.fill(-1);
    // Entries come newest first, so walking them backwards keeps the before-value of each byte's
    // earliest change and the after-value of its latest.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const JournalEntry &e = *it;
        if (isRepeat(e))
            continue;
        // Pushed while walking oldest first, so `listed` ends up oldest first.
        if (e.kind == EntryKind::Event || !e.beforeKnown) {
            net.listed.push_back(e);
            continue;
        }
        for (const TouchedByte &b : e.bytes) {
            // Word 0 is the upload marker, not a setting.
            if (b.offset < 2 && e.kind == EntryKind::WholeImage)
                continue;
            const auto at = static_cast<std::size_t>(b.offset);
            if (first[at] < 0)
                first[at] = b.before;
            last[at] = b.after;
        }
    }
    JournalEntry sum;
    // Both images start as the current one, so describeChanges reads the untouched bytes (such as
    // the engine type) from the controller's image now.
    ImageBytes before = current, after = current;
    for (int i = 0; i < ImageSize; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A byte set from 3 to 5 and later from 5 back to 3 has first == last and drops out, as
        // does a byte no entry touched.
        if (first[at] < 0 || first[at] == last[at])
            continue;
        before[at] = static_cast<std::uint8_t>(first[at]);
        after[at] = static_cast<std::uint8_t>(last[at]);
        sum.bytes.push_back({ i, before[at], after[at] });
    }
    if (!sum.bytes.empty())
        net.lines = describeChanges(sum, before, after, timeBases, caption);
    return net;
}

void applyJournalPolicy(JournalRecorder &recorder, const TimeBases &timeBases)
{
    recorder.setClassifier(classifyEntry);
    // The namer uses the default texts, so recorded action names are English captions.
    recorder.setActionNamer([](const QString &action) { return journalActionName(action); });
    recorder.setDescriber([&timeBases](const JournalEntry &entry, const ImageBytes &before, const ImageBytes &after) {
        return describeEntry(entry, before, after, timeBases);
    });
}

} // namespace kelvane
