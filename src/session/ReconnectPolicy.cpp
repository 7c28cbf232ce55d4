/*
 * Turns the result of comparing a reconnected controller's image into a decision, and builds what
 * the fitter is asked when one is needed. settleReconnect picks one of three outcomes from three
 * flags. When the outcome is Ask, reconnectChoices gives the buttons in order, choiceTexts gives
 * their labels, uploadsWindowImage tells which of them write, and reconnectQuestion lists the
 * differences.
 */
#include "ReconnectPolicy.h"

namespace kelvane {

ReconnectSettlement settleReconnect(bool imageMatches, bool imageIncomplete, bool uploadInterrupted)
{
    // A match wins over both other flags: a matching image settles as SameImage even after a cut
    // upload.
    if (imageMatches)
        return ReconnectSettlement::SameImage;
    // Nothing the window held can be told from what it never read; an upload cut off is still
    // offered to be finished.
    if (imageIncomplete && !uploadInterrupted)
        return ReconnectSettlement::TakeControllers;
    // Reached on a real difference, or on an incomplete image with a cut upload, for example
    // imageIncomplete and uploadInterrupted both true, so that FinishUpload can still be offered.
    return ReconnectSettlement::Ask;
}

std::vector<ReconnectChoice> reconnectChoices(bool uploadInterrupted)
{
    using C = ReconnectChoice;
    // Both lists hold three choices and keep one upload: FinishUpload takes the place of
    // SendPrograms.
    if (uploadInterrupted)
        return { C::FinishUpload, C::KeepControllers, C::LastRestorePoint };
    return { C::KeepControllers, C::SendPrograms, C::LastRestorePoint };
}

QString choiceText(ReconnectChoice choice)
{
    switch (choice) {
    case ReconnectChoice::KeepControllers:
        return QStringLiteral("keep the ECU's settings");
    case ReconnectChoice::SendPrograms:
        return QStringLiteral("send this program's settings");
    case ReconnectChoice::FinishUpload:
        return QStringLiteral("finish the upload");
    case ReconnectChoice::LastRestorePoint:
        return QStringLiteral("go back to the last restore point");
    }
    // Reached only by a value outside the enum, which gets an empty label.
    return QString();
}

QStringList choiceTexts(const std::vector<ReconnectChoice> &choices)
{
    QStringList out;
    for (ReconnectChoice c : choices)
        out << choiceText(c);
    return out;
}

bool uploadsWindowImage(ReconnectChoice choice)
{
    return choice == ReconnectChoice::SendPrograms || choice == ReconnectChoice::FinishUpload;
}

QString reconnectQuestion(
    const ImageComparison &differences, bool uploadInterrupted, const SettingNamer &nameOf, int shownLines)
{
    QStringList lines;
    for (const FieldDifference &d : differences.fields) {
        // Each field difference must point at a FieldDef; a missing namer or an empty caption
        // falls back to the row's Latin-1 name.
        QString name = nameOf ? nameOf(*d.field) : QString();
        if (name.isEmpty())
            name = QString::fromLatin1(d.field->name);
        lines << QStringLiteral("%1: ECU %2, program %3").arg(name, shownText(d.a), shownText(d.b));
    }
    // Region differences follow the field ones, with their texts used as they stand.
    for (const RegionDifference &d : differences.regions)
        lines << QStringLiteral("%1: ECU %2, program %3").arg(d.name, d.a, d.b);
    const int total = static_cast<int>(lines.size());
    // With 15 lines and shownLines 12, the first 12 are kept and "... and 3 more" is added;
    // exactly 12 lines get no tail.
    if (total > shownLines) {
        lines = lines.mid(0, shownLines);
        lines << QStringLiteral("... and %1 more").arg(total - shownLines);
    }
    return QStringLiteral("The ECU answers again, but it holds other settings than this program shows%1:\n\n%2\n\n"
                          "What is the ECU to hold?")
        .arg(uploadInterrupted ? QStringLiteral(" (an upload was cut off)") : QString(), lines.join(QLatin1Char('\n')));
}

} // namespace kelvane
