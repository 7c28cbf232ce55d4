/*
 * Loads the texts of the language the fitter chose and spreads them over the window's controls and
 * the shared text tables. The constructor wires each language's menu item to chooseLanguage, which
 * stores the choice in the start directory and calls LoadLanguage. LoadLanguage reads the stored
 * choice back, finds a folder holding that language's file, loads it and hands it to applyLoad.
 * applyLoad indexes the window's named objects once, then applies each text id through
 * ApplyLanguageText with write-back to the controller silenced, counting applied and skipped
 * targets in m_report. The last applied load is kept so applyAgain can repeat it.
 */
#include "LanguageMenu.h"

#include "AdaptationPage.h"
#include "AppState.h"
#include "DataDirs.h"
#include "ErrorMemoryView.h"
#include "LanguageChoice.h"
#include "Languages.h"
#include "MainWindow.h"
#include "SettingsControls.h"
#include "SettingsWiring.h"
#include "TAbColBitBtn.h"
#include "TextTargets.h"
#include "UserInteraction.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>

#include <optional>

// Debug notes (targets skipped, lines skipped) are off unless QT_LOGGING_RULES="kelvane.language.debug=true".
Q_LOGGING_CATEGORY(lcLanguage, "kelvane.language", QtInfoMsg)

namespace kelvane {

namespace {

// Maps a status target's name to the StatusTexts member it sets. An unknown name gives null, and
// the target is counted as skipped.
std::string *statusMember(StatusTexts &t, const char *name)
{
    const QLatin1String n(name);
    if (n == QLatin1String("gasoline"))
        return &t.gasoline;
    if (n == QLatin1String("autoMode"))
        return &t.autoMode;
    if (n == QLatin1String("gaz"))
        return &t.gaz;
    if (n == QLatin1String("error"))
        return &t.error;
    if (n == QLatin1String("errorPres"))
        return &t.errorPres;
    if (n == QLatin1String("errorRpm"))
        return &t.errorRpm;
    if (n == QLatin1String("errorCom"))
        return &t.errorCom;
    if (n == QLatin1String("workTime"))
        return &t.workTime;
    return nullptr;
}

// Same for the two GlobalTexts members a language file can set.
std::string *globalMember(GlobalTexts &t, const char *name)
{
    const QLatin1String n(name);
    if (n == QLatin1String("serviceTimeLeft"))
        return &t.serviceTimeLeft;
    if (n == QLatin1String("serviceOff"))
        return &t.serviceOff;
    return nullptr;
}

} // namespace

// The executable's folder is read once here, and every later folder search uses it.
LanguageMenu::LanguageMenu(TForm1 &form, AppState &state)
    : QObject(&form)
    , m_form(form)
    , m_state(state)
    , m_exeDir(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("LanguageMenu"));
    for (const LanguageInfo &info : languages()) {
        // Languages without a menu item, or whose item is not in the window, are left out.
        if (!info.menuItem)
            continue;
        auto *item = form.findChild<QAction *>(QString::fromLatin1(info.menuItem));
        if (!item)
            continue;
        item->setVisible(info.menuVisible);
        item->setEnabled(info.menuChoosable);
        if (info.menuChoosable) {
            const int number = info.number;
            // The number is captured by value, so each item chooses its own language.
            connect(item, &QAction::triggered, this, [this, number] { chooseLanguage(number); });
        }
    }
    // Help is wired only when the window has the item.
    if (auto *help = form.findChild<QAction *>(QStringLiteral("help1"))) {
        help->setEnabled(true);
        connect(help, &QAction::triggered, this, &LanguageMenu::help1Click);
    }
}

QString LanguageMenu::languageDir() const
{
    return findDataDir(m_exeDir, QLatin1String(LanguageFolderName), QString::fromStdString(m_state.startDirectory));
}

// Returns the first candidate folder that holds this language's own file. It is empty for an
// unknown number or for a file found nowhere.
QString LanguageMenu::languageDirFor(int number) const
{
    const LanguageInfo *info = languageInfo(number);
    if (!info)
        return QString();
    const QStringList dirs = dataDirCandidates(
        m_exeDir, QLatin1String(LanguageFolderName), QString::fromStdString(m_state.startDirectory));
    for (const QString &dir : dirs) {
        if (QFileInfo(QDir(dir).filePath(QLatin1String(info->fileName))).isFile())
            return dir;
    }
    return QString();
}

// This runs at every load, so a file added or removed since the last load changes which items are
// enabled.
void LanguageMenu::updateLanguageItems()
{
    // A language whose file is nowhere cannot be chosen: choosing it would store a choice that
    // fails with a message at every start.
    for (const LanguageInfo &info : languages()) {
        if (!info.menuItem || !info.menuChoosable)
            continue;
        if (auto *item = m_form.findChild<QAction *>(QString::fromLatin1(info.menuItem)))
            item->setEnabled(!languageDirFor(info.number).isEmpty());
    }
}

QString LanguageMenu::helpDir() const
{
    return findDataDir(m_exeDir, QLatin1String(HelpFolderName));
}

QString LanguageMenu::choiceFile() const
{
    return QDir(QString::fromStdString(m_state.startDirectory)).filePath(QLatin1String(LanguageChoiceFileName));
}

void LanguageMenu::chooseLanguage(int number)
{
    // The choice is loaded from the file, not from number, so when storing fails, LoadLanguage
    // loads the choice stored before.
    const LanguageChoiceStore stored = storeLanguageChoice(choiceFile(), number);
    if (!stored.ok())
        m_form.showMessage(QStringLiteral("The language choice could not be stored in %1: %2")
                               .arg(choiceFile(), stored.error)
                               .toStdString());
    LoadLanguage();
}

void LanguageMenu::LoadLanguage()
{
    // The report describes this load only; a return before applyLoad leaves it fresh.
    m_report = ApplyReport {};
    updateLanguageItems();
    const LanguageChoice choice = readLanguageChoice(choiceFile());
    if (!languageInfo(choice.number))
        return; // 0, 10 and above, an empty file: the texts stay as they are
    // Each file is looked for on its own: a fitter's own file in the start directory's "lang"
    // does not hide the shipped files of the other languages.
    QString dir = languageDirFor(choice.number);
    if (dir.isEmpty())
        dir = languageDir(); // the file is missing: the load below says where it was looked for
    if (dir.isEmpty()) {
        m_form.showMessage(QStringLiteral("ERROR: the language folder \"%1\" was not found (looked in: %2)")
                               .arg(QLatin1String(LanguageFolderName),
                                   dataDirCandidates(m_exeDir, QLatin1String(LanguageFolderName),
                                       QString::fromStdString(m_state.startDirectory))
                                       .join(QStringLiteral(", ")))
                               .toStdString());
        return;
    }
    const LanguageLoad load = loadLanguage(choice.number, dir);
    if (load.status != LanguageLoad::Status::Loaded) {
        // The last problem is the one that ended the load.
        QString why = load.problems.empty() ? QStringLiteral("it cannot be read") : load.problems.back().message;
        m_form.showMessage(QStringLiteral("ERROR: language file %1: %2").arg(load.path, why).toStdString());
        return;
    }
    applyLoad(load);
    // Only a load that was applied is kept for applyAgain.
    m_lastLoad = load;
    // A load that stopped early has had its texts up to that point applied; the message names the
    // problem it stopped at.
    if (load.stopped && !load.problems.empty())
        m_form.showMessage(
            QStringLiteral("ERROR: language file %1, %2").arg(load.path, load.problems.back().message).toStdString());
}

// Reapplies the last applied load without reading the file again; before the first one it does
// nothing.
void LanguageMenu::applyAgain()
{
    if (!m_lastLoad)
        return;
    m_report = ApplyReport {};
    applyLoad(*m_lastLoad);
}

// Within applyLoad the index built there answers; otherwise the whole window is searched.
// qobject_cast keeps only objects of type T, so named<QComboBox> skips a label of the same name.
template <class T> QList<T *> LanguageMenu::named(const QString &name) const
{
    if (!m_indexed)
        return m_form.findChildren<T *>(name);
    QList<T *> found;
    for (QObject *o : m_byName.value(name)) {
        if (auto *t = qobject_cast<T *>(o))
            found << t;
    }
    return found;
}

void LanguageMenu::applyLoad(const LanguageLoad &load)
{
    m_report.attempted = true;
    m_faultTextsChanged = false;
    // Every target names its controls: one walk of the window for all of them.
    m_byName.clear();
    // Objects sharing a name are all kept, in findChildren's order. Unnamed ones can never be
    // looked up and are left out.
    for (QObject *o : m_form.findChildren<QObject *>()) {
        if (!o->objectName().isEmpty())
            m_byName[o->objectName()] << o;
    }
    m_indexed = true;
    // The guard clears the index on every way out, so named() outside applyLoad searches the live
    // window again.
    struct Unindex {
        LanguageMenu &menu;
        ~Unindex()
        {
            menu.m_indexed = false;
            menu.m_byName.clear();
        }
    } unindex { *this };
    {
        // Filling controls from code must not write anything to the controller.
        std::optional<SettingsWriteBack::QuietScope> quiet;
        // Without settings wiring there is nothing to silence. The scope ends with the text loop,
        // before the adaptation and fault views are refreshed.
        if (SettingsWiring *wiring = m_form.settingsWiring())
            quiet.emplace(wiring->writeBack());
        for (const auto &[id, text] : load.texts)
            ApplyLanguageText(id, text);
    }
    auto *adaptation = m_form.findChild<AdaptationPage *>();
    // When the load shows T0, the adaptation box is refilled with the T0 text it may just have
    // received.
    if (adaptation && load.showsAdaptationT0())
        adaptation->textBox()->setPlainText(adaptation->text(AdaptText::T0));
    // The fault list is redrawn once, however many fault texts changed.
    if (m_faultTextsChanged) {
        if (auto *errors = m_form.findChild<ErrorMemoryView *>())
            errors->showList();
    }
    if (m_report.skipped > 0)
        qCDebug(lcLanguage) << "language file" << load.path << ":" << m_report.skipped
                            << "target(s) not in the window:" << m_report.skippedTargets;
    if (!load.problems.empty())
        qCDebug(lcLanguage) << "language file" << load.path << ":" << load.problems.size() + load.unlistedProblems
                            << "line(s) skipped; first:" << load.problems.front().message;
}

void LanguageMenu::skip(const QString &target)
{
    ++m_report.skipped;
    // Only the first 50 names are kept for the debug note; the count goes on past them.
    if (m_report.skippedTargets.size() < 50)
        m_report.skippedTargets << target;
}

bool LanguageMenu::ApplyLanguageText(int id, const QString &text)
{
    // Returns false only for an id with no targets, and true otherwise, even when every target was
    // skipped. Each target adds one to applied or skipped, however many controls it reached.
    const std::vector<const TextTarget *> targets = targetsOf(id);
    if (targets.empty())
        return false;
    for (const TextTarget *t : targets) {
        const QString name = t->name ? QString::fromLatin1(t->name) : QString();
        bool done = false;
        switch (t->kind) {
        case TextTargetKind::TabCaption: {
            // The nearest tab widget above the page decides. If the page is not among its tabs,
            // the search ends there and sets no caption.
            for (QWidget *page : named<QWidget>(name)) {
                for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
                    if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                        const int index = tabs->indexOf(page);
                        if (index >= 0) {
                            tabs->setTabText(index, text);
                            done = true;
                        }
                        break;
                    }
                }
            }
            break;
        }
        // A menu caption name can belong to a menu or to an action, and both are set.
        case TextTargetKind::MenuCaption:
            for (QMenu *menu : named<QMenu>(name)) {
                menu->setTitle(text);
                done = true;
            }
            for (QAction *action : named<QAction>(name)) {
                action->setText(text);
                done = true;
            }
            break;
        case TextTargetKind::Caption:
            // The first matching kind wins, tried as label, button, group box, then two-state
            // button. A control of none of these kinds is passed over.
            for (QWidget *w : named<QWidget>(name)) {
                if (auto *label = qobject_cast<QLabel *>(w)) {
                    label->setText(text);
                    done = true;
                } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                    button->setText(text);
                    done = true;
                } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
                    box->setTitle(text);
                    done = true;
                } else if (auto *bit = qobject_cast<TAbColBitBtn *>(w)) {
                    bit->setOnText(text);
                    bit->setOffText(text);
                    done = true;
                }
            }
            break;
        case TextTargetKind::OnOffTexts:
        case TextTargetKind::OnText:
        case TextTargetKind::OffText:
            // Two-state buttons and the slide switches of the settings headers carry both texts.
            for (TAbColBitBtn *bit : named<TAbColBitBtn>(name)) {
                // OnOffTexts sets both texts, OnText only the on text, and OffText only the off
                // text.
                if (t->kind != TextTargetKind::OffText)
                    bit->setOnText(text);
                if (t->kind != TextTargetKind::OnText)
                    bit->setOffText(text);
                done = true;
            }
            for (TextToggleSwitch *sw : named<TextToggleSwitch>(name)) {
                if (t->kind != TextTargetKind::OffText)
                    sw->setOnText(text);
                if (t->kind != TextTargetKind::OnText)
                    sw->setOffText(text);
                done = true;
            }
            break;
        case TextTargetKind::ComboItem:
            for (QComboBox *combo : named<QComboBox>(name)) {
                // An index outside a combo's items is passed over for that combo; the target
                // counts as skipped if no combo took it.
                if (t->index < 0 || t->index >= combo->count())
                    continue;
                // Blocked signals keep the text change from reaching the combo's handlers.
                const QSignalBlocker block(combo);
                combo->setItemText(t->index, text);
                done = true;
            }
            break;
        case TextTargetKind::StatusText:
            if (std::string *s = statusMember(m_state.statusTexts, t->name)) {
                *s = text.toStdString();
                done = true;
            }
            break;
        case TextTargetKind::GlobalText:
            if (std::string *s = globalMember(m_state.texts, t->name)) {
                *s = text.toStdString();
                done = true;
            }
            break;
        case TextTargetKind::FaultText:
            // Out-of-range indexes are skipped. A set fault text flags the list for one redraw at
            // the end of applyLoad.
            if (t->index >= 0 && t->index < FaultTextCount) {
                m_state.errorMemory.texts.text[static_cast<std::size_t>(t->index)] = text.toStdString();
                m_faultTextsChanged = true;
                done = true;
            }
            break;
        case TextTargetKind::AdaptationText:
            if (t->index >= 0 && t->index < AdaptTextCount) {
                // Adaptation texts need the page; without it the target is skipped.
                if (auto *page = m_form.findChild<AdaptationPage *>()) {
                    page->setText(static_cast<AdaptText>(t->index), text);
                    done = true;
                }
            }
            break;
        }
        if (done)
            ++m_report.applied;
        else
            skip(t->kind == TextTargetKind::ComboItem ? QStringLiteral("%1[%2]").arg(name).arg(t->index)
                    : name.isEmpty()                  ? QStringLiteral("%1 %2").arg(kindName(t->kind)).arg(t->index)
                                                      : name);
    }

    // The last item text of a combo box: the box chooses its item again from the image.
    if (const ComboReselect *rule = reselectRuleFor(id)) {
        // New item texts leave the combo showing its old choice, so the item is chosen again from
        // the image with signals blocked. An item past the combo's count clears the selection with
        // -1.
        const int item = reselectedItem(*rule, m_state.session.image, m_state.session.timeBases);
        for (QComboBox *combo : named<QComboBox>(QString::fromLatin1(rule->combo))) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(item < combo->count() ? item : -1);
            ++m_report.reselected;
        }
    }
    return true;
}

void LanguageMenu::help1Click()
{
    // The start directory is taken again, as the language files are looked up from it.
    m_state.startDirectory = QDir::currentPath().toStdString();
    const QString dir = helpDir();
    if (dir.isEmpty()) {
        m_form.showMessage(
            QStringLiteral("The help folder \"%1\" was not found (looked in: %2)")
                .arg(QLatin1String(HelpFolderName),
                    dataDirCandidates(m_exeDir, QLatin1String(HelpFolderName)).join(QStringLiteral(", ")))
                .toStdString());
        return;
    }
    // The URL is built from the absolute path, so a relative folder still opens.
    const QString path = QFileInfo(dir).absoluteFilePath();
    // A false return means the browser was not opened, and the message gives the path to open by
    // hand.
    if (!m_form.user().openFolder(QUrl::fromLocalFile(path)))
        m_form.showMessage(
            QStringLiteral("The help folder %1 could not be opened in the file browser.").arg(path).toStdString());
}

} // namespace kelvane
