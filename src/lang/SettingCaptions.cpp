#include "SettingCaptions.h"

#include "FieldTable.h"

#include <QRegularExpression>

#include <string>
#include <unordered_map>
#include <vector>

namespace kelvane {

namespace {

// One target: its kind, name and index.
std::string targetKey(TextTargetKind kind, const char *name, int index)
{
    std::string key = std::to_string(static_cast<int>(kind));
    key += '/';
    key += std::to_string(index);
    key += '/';
    if (name)
        key += name;
    else
        key += '\0'; // no name: apart from every name, the empty one included
    return key;
}

// The rows of the target table by target, each list in id order: a caption is found without a
// walk through the whole table.
const std::unordered_map<std::string, std::vector<const TextTarget *>> &targetIndex()
{
    static const auto index = [] {
        std::unordered_map<std::string, std::vector<const TextTarget *>> map;
        for (const TextTarget &t : textTargets())
            map[targetKey(t.kind, t.name, t.index)].push_back(&t);
        return map;
    }();
    return index;
}

} // namespace

QString targetText(TextTargetKind kind, const char *name, int index, const LanguageTexts &texts)
{
    const auto &targets = targetIndex();
    const auto rows = targets.find(targetKey(kind, name, index));
    if (rows == targets.end())
        return QString();
    // Rows are in id order: a later id of the same target wins.
    for (auto t = rows->second.rbegin(); t != rows->second.rend(); ++t) {
        if (const auto it = texts.find((*t)->id); it != texts.end())
            return it->second;
    }
    return defaultText(*rows->second.front());
}

QString captionLabelName(const char *control)
{
    const FieldDef *f = fieldOfControl(control);
    return f ? QString::fromLatin1(f->captionLabel) : QString();
}

QString settingCaption(const char *control, const LanguageTexts &texts)
{
    const FieldDef *f = fieldOfControl(control);
    if (!f || f->controlKind == ControlKind::CheckBox)
        return QString();
    if (f->captionLabel) {
        const QString text = captionText(f->captionLabel, texts);
        if (!text.isEmpty())
            return text;
    }
    return QString::fromUtf8(f->caption);
}

QString checkBoxText(const char *control, const LanguageTexts &texts)
{
    const QString text = captionText(control, texts);
    if (!text.isEmpty())
        return text;
    const FieldDef *f = fieldOfControl(control);
    return f && f->controlKind == ControlKind::CheckBox ? QString::fromUtf8(f->caption) : QString();
}

QString settingWords(const char *control, const LanguageTexts &texts)
{
    QString words = settingCaption(control, texts);
    if (words.isEmpty())
        words = checkBoxText(control, texts);
    const FieldDef *f = fieldOfControl(control);
    if (words.isEmpty() && f && f->nameLabel) {
        // A section's header begins with its number ("2.Propane injector").
        static const QRegularExpression sectionNumber(QStringLiteral("^\\s*\\d+\\.\\s*"));
        words = captionText(f->nameLabel, texts).remove(sectionNumber);
    }
    if (words.isEmpty() && f && f->changeName)
        words = QString::fromUtf8(f->changeName);
    return settingName(words);
}

QString settingName(const QString &caption)
{
    QString name = caption;
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

} // namespace kelvane
