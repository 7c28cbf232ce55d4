// The contents of the two parameter pages: "podstawowe" (basic) and "zaawansowane" (advanced).
#include "ParametersPage.h"

#include "Build.h"
#include "SettingsControls.h"
#include "SettingsSections.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kelvane {

// Builds page "podstawowe". beginSheet supplies the sheet, its information row and the section
// stack, and the back-to-propane time edit goes into that row. Six sections then come from
// basicSections(), and only section 1 is created open (n == 1). Every box is created and filled
// before any finishSection pass runs, and finishSheet is called last.
QWidget *ParametersPage::buildBasicSheet()
{
    const Sheet s = beginSheet(QStringLiteral("TabSheet21"), QStringLiteral("ScrollBox2"));
    s.info->addWidget(
        build::label(s.sheet, QStringLiteral("LabelTimeBack"), QStringLiteral("back to propane time [s]:")));
    m_timeBack = build::readOnlyEdit(s.sheet, QStringLiteral("EditTimeBackViz"));
    m_timeBack->setMaximumWidth(80);
    s.info->addWidget(m_timeBack);

    const std::vector<SettingsSection> &sections = basicSections();
    for (int n = 1; n <= 6; ++n) {
        // Entries are read by index n - 1, so basicSections() must hold at least six. Names come
        // from n: for example, n = 3 gives ShapePar3, LabelParP3 and GroupBoxPar3.
        const SettingsSection &sec = sections[static_cast<std::size_t>(n - 1)];
        const QString num = QString::number(n);
        QGroupBox *box = addSection(s, true, QStringLiteral("ShapePar") + num, QString::fromLatin1(sec.headerName),
            QString::fromLatin1(sec.caption), QStringLiteral("LabelParP") + num, QStringLiteral("GroupBoxPar") + num,
            n == 1, sec.headerControls);
        m_par[static_cast<std::size_t>(n - 1)] = box;
        fillGroup(box, sec.controls);
    }
    for (std::size_t i = 0; i < sections.size(); ++i)
        finishSection(m_par[i], sections[i]);
    finishSheet(s);
    // The finished sheet is stored in m_basic, next to m_advanced for the other page.
    m_basic = s;
    return s.sheet;
}

// For each control of the section that has a field row and lies inside the box, this adds whatever
// the field names. That can be step buttons when stepDown is set, a percent edit when percentEdit
// is set, or a unit label built from the unit, so a field with unit "s" gets "[s]". For a field
// not shown in every state, each widget from settingWidgets(*f) that is found in the box is
// hidden.
void ParametersPage::finishSection(QGroupBox *box, const SettingsSection &section)
{
    for (const char *control : sectionControls(section)) {
        const FieldDef *f = fieldOfControl(control);
        // A control of the section's header stands outside the box.
        if (!f || !box->findChild<QWidget *>(QString::fromLatin1(control)))
            continue;
        if (f->stepDown)
            addStepButtons(box, control);
        if (f->percentEdit)
            addPercentEdit(box, control, f->percentEdit);
        if (f->unitLabel)
            addUnitLabel(box, control, f->unitLabel, QStringLiteral("[%1]").arg(QString::fromUtf8(f->unit)));
        // Shown only in some states: hidden with its labels until an image is shown.
        if (!shownInEveryState(*f)) {
            for (const char *name : settingWidgets(*f)) {
                if (QWidget *w = box->findChild<QWidget *>(QString::fromLatin1(name)))
                    w->hide();
            }
        }
    }
}

// Builds page "zaawansowane". Its information row holds the work time label, created with empty
// text. Eight sections come from advancedSections(), and only section 1 starts open. Toggle labels
// break the naming pattern: section 1 uses LabelR0, and section n ≥ 2 uses LabelAdvR(n - 1), so
// section 4 gets LabelAdvR3.
QWidget *ParametersPage::buildAdvancedSheet()
{
    const Sheet s = beginSheet(QStringLiteral("TabSheet22"), QStringLiteral("ScrollBox1"));
    m_workTime = build::label(s.sheet, QStringLiteral("LabelWorkTime"), QString());
    s.info->addWidget(m_workTime);

    const std::vector<SettingsSection> &sections = advancedSections();
    for (int n = 1; n <= 8; ++n) {
        const SettingsSection &sec = sections[static_cast<std::size_t>(n - 1)];
        const QString num = QString::number(n);
        const QString toggle
            = n == 1 ? QStringLiteral("LabelR0") : QStringLiteral("LabelAdvR") + QString::number(n - 1);
        QGroupBox *box = addSection(s, false, QStringLiteral("ShapeAdv") + num, QString::fromLatin1(sec.headerName),
            QString::fromLatin1(sec.caption), toggle, QStringLiteral("GroupBoxAdv") + num, n == 1, sec.headerControls);
        m_adv[static_cast<std::size_t>(n - 1)] = box;
        // The body kind decides how the box is filled. The two map kinds get an empty vertical
        // column, Rows goes through fillRows, and Columns and Service go through fillGroup.
        switch (sec.body) {
        case SectionBody::GasTempMap:
        case SectionBody::ReducerTempMap: {
            // The temperature correction maps are stacked into these by their own code.
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(6, 4, 6, 4);
            // Keeps the box at least 40 high while its column is still empty.
            box->setMinimumHeight(40);
            break;
        }
        case SectionBody::Rows:
            fillRows(box, sec.rows);
            break;
        case SectionBody::Columns:
        case SectionBody::Service: // the service panel fills it
            fillGroup(box, sec.controls);
            break;
        }
    }
    // The injector heating group also shows the controller's heating time.
    auto *grid = static_cast<QGridLayout *>(m_adv[5]->layout());
    // rowCount() is the first row below the existing ones. The label goes into column 0 of that
    // new row and the read-only edit into column 1.
    const int row = grid->rowCount();
    grid->addWidget(
        build::label(m_adv[5], QStringLiteral("LabelHeatWizTime"), QStringLiteral("heating time [s]:")), row, 0);
    m_heatTime = build::readOnlyEdit(m_adv[5], QStringLiteral("EditHeatWizTime"));
    m_heatTime->setMaximumWidth(80);
    grid->addWidget(m_heatTime, row, 1);
    for (std::size_t i = 0; i < sections.size(); ++i)
        finishSection(m_adv[i], sections[i]);
    finishSheet(s);
    m_advanced = s;
    return s.sheet;
}

} // namespace kelvane
