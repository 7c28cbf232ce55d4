#pragma once
// Where the change journal keeps its entries: the program hands ChangeJournal a sink (the car
// records); a journal file of the older kind is one too (it is still read when importing).

#include "JournalEntry.h"

#include <QString>

#include <vector>

namespace kelvane {

struct JournalReadResult {
    std::vector<JournalEntry> entries; // newest first
    int skippedLines = 0; // torn or malformed entries left out
    QString error; // empty when everything could be read
};

class JournalSink {
public:
    virtual ~JournalSink() = default;
    // Keeps the entry for good before it returns (a crash after it loses nothing); false with
    // `error` set when it could not.
    virtual bool append(const JournalEntry &entry, QString *error) = 0;
    // Every entry kept, newest first.
    virtual JournalReadResult readAll() const = 0;
};

} // namespace kelvane
