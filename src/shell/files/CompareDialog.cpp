/*
 * Turns an image comparison into table rows and shows them in a dialog that either leads to
 * loading the file or is cancelled. compareRows makes one row per field difference, then one per
 * region difference. It finds each row's place by walking up from the row's control, or its map
 * grid, to the nearest group title, section header or tab caption. The dialog counts rows that
 * name a field as settings and the rest as map values or other bytes. It writes a summary above a
 * read-only five-column table and ends with accept or reject; the caller decides what accept
 * means.
 */
#include "CompareDialog.h"

#include "SettingsControls.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvane {

namespace {

// A setting's words (a check box's by its text); a field no control shows by its name.
QString captionOf(const FieldDef &field)
{
    // The control name is a C string that must not be null. A name that starts with the terminator
    // stands for no control, and so does a control whose words come back empty; both fall back to
    // the field's name.
    const QString caption = *field.control ? settingWords(field.control) : QString();
    return caption.isEmpty() ? QString::fromLatin1(field.name) : caption;
}

// Where a control sits: the title of its group or collapsible section, else the caption of its page.
QString placeOf(const QWidget *control)
{
    // The nearest ancestor wins: a group or section met on the way up outranks a tab page further
    // out.
    for (const QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
        if (const auto *box = qobject_cast<const QGroupBox *>(p)) {
            if (!box->title().isEmpty())
                return box->title();
            // A collapsible section: its header, with the title first, stands just above the box.
            const QWidget *parent = box->parentWidget();
            // The header is taken as the layout item just before the box, and i > 0 makes sure one
            // exists. An item that is no widget, or a header with no label, lets the walk go on
            // upward.
            QLayout *layout = parent ? parent->layout() : nullptr;
            const int i = layout ? layout->indexOf(const_cast<QGroupBox *>(box)) : -1;
            const QWidget *header = i > 0 ? layout->itemAt(i - 1)->widget() : nullptr;
            if (const QLabel *title = header ? header->findChild<const QLabel *>() : nullptr)
                return title->text();
        }
        // A tab page's parent is the tab widget's inner stack, so the tab widget sits two levels
        // above the page. The test is made for each ancestor in turn.
        const QWidget *stack = p->parentWidget();
        if (const auto *tabs = qobject_cast<const QTabWidget *>(stack ? stack->parentWidget() : nullptr)) {
            const int i = tabs->indexOf(const_cast<QWidget *>(p));
            if (i >= 0)
                return tabs->tabText(i);
        }
    }
    return QString();
}

QString valueText(const Shown &shown, const QString &stored, bool storedOnly)
{
    const QString text = shownText(shown);
    // The controls show the same, the stored values differ: say so, or the line would read as equal.
    return storedOnly ? QStringLiteral("%1 (stored %2)").arg(text, stored) : text;
}

} // namespace

// Field rows come first, then region rows, each in the comparison's order, and the reserve covers
// both exactly. With a null window every place is empty.
std::vector<CompareRow> compareRows(const ImageComparison &c, const QWidget *window)
{
    std::vector<CompareRow> rows;
    rows.reserve(c.fields.size() + c.regions.size());
    for (const FieldDifference &d : c.fields) {
        const bool storedOnly = d.storedOnly();
        const QWidget *control = window && *d.field->control
            ? window->findChild<const QWidget *>(QString::fromLatin1(d.field->control))
            : nullptr;
        rows.push_back(
            { captionOf(*d.field), control ? placeOf(control) : QString(), QString::fromLatin1(d.field->name),
                valueText(d.a, d.storedA, storedOnly), valueText(d.b, d.storedB, storedOnly) });
    }
    // The maps are shown in their grids; a byte no control shows has no place.
    static const struct {
        const char *region;
        const char *grid;
    } grids[] = { { "MainMap", "StringGridMapa" }, { "RpmAxis", "StringGridMapa" }, { "InjTimeAxis", "StringGridMapa" },
        { "Map2D", "StringGridMapa2D" }, { "GasTempMap", "StringGridMapTempGaz" },
        { "ReducerTempMap", "StringGridMapTempRed" } };
    for (const RegionDifference &d : c.regions) {
        QString place;
        for (const auto &g : grids) {
            // A region matches by its prefix plus a space, so "RpmAxis 3" finds StringGridMapa,
            // and a name that merely begins with the same letters does not match.
            if (!window || !d.name.startsWith(QLatin1String(g.region) + QLatin1Char(' ')))
                continue;
            if (const auto *grid = window->findChild<const QWidget *>(QString::fromLatin1(g.grid)))
                place = placeOf(grid);
            // The first matching prefix ends the search even when its grid is not in the window;
            // the place then stays empty.
            break;
        }
        // The third member, the field name, stays empty here, which is how the dialog counts these
        // rows as map values or other bytes.
        rows.push_back({ d.name, place, QString(), d.a, d.b });
    }
    return rows;
}

CompareDialog::CompareDialog(
    QWidget *parent, const QString &file, const std::vector<CompareRow> &rows, const QString &note, bool connected)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CompareDialog"));
    setWindowTitle(QStringLiteral("compare with ECU - %1").arg(QFileInfo(file).fileName()));
    auto *v = new QVBoxLayout(this);

    // With five rows of which three name a field, the summary reads 3 setting(s) and 2 map
    // value(s) or other byte(s).
    int settings = 0;
    for (const CompareRow &r : rows)
        settings += r.field.isEmpty() ? 0 : 1;
    const int others = static_cast<int>(rows.size()) - settings;
    QString text;
    if (rows.empty())
        text = QStringLiteral("The file holds the same settings and maps as the ECU.");
    else
        text = QStringLiteral("Loading this file changes %1 setting(s) and %2 map value(s) or other byte(s).")
                   .arg(settings)
                   .arg(others);
    text += QStringLiteral("\nFile: %1").arg(QDir::toNativeSeparators(file));
    if (!connected)
        text += QStringLiteral("\nNo ECU is connected: compared with the settings the window shows.");
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    text += QStringLiteral("\nNothing has been sent to the ECU.");
    m_summary = new QLabel(text, this);
    m_summary->setObjectName(QStringLiteral("LabelCompareSummary"));
    m_summary->setWordWrap(true);
    v->addWidget(m_summary);

    // The header order must match the cells array below: caption, place, ECU value, file value,
    // field name.
    m_grid = new QTableWidget(static_cast<int>(rows.size()), 5, this);
    m_grid->setObjectName(QStringLiteral("StringGridCompare"));
    m_grid->setHorizontalHeaderLabels({ QStringLiteral("setting"), QStringLiteral("where"), QStringLiteral("ECU"),
        QStringLiteral("file"), QStringLiteral("field") });
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const CompareRow &r = rows[static_cast<std::size_t>(i)];
        const QString cells[5] = { r.caption, r.place, r.ecu, r.file, r.field };
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            m_grid->setItem(i, c, item);
        }
    }
    m_grid->resizeColumnsToContents();
    // The two values side by side, equally wide; long texts show whole in their tooltips.
    const int values = std::clamp(std::max(m_grid->columnWidth(2), m_grid->columnWidth(3)), 110, 220);
    m_grid->setColumnWidth(2, values);
    m_grid->setColumnWidth(3, values);
    for (int c : { 0, 1 })
        m_grid->setColumnWidth(c, std::min(m_grid->columnWidth(c), 240));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_load = new QPushButton(QStringLiteral("load to ECU"), this);
    m_load->setObjectName(QStringLiteral("ButtonCompareLoad"));
    m_cancel = new QPushButton(QStringLiteral("cancel"), this);
    m_cancel->setObjectName(QStringLiteral("ButtonCompareCancel"));
    // Cancel is the default button, so Enter closes the dialog without loading.
    m_cancel->setDefault(true);
    buttons->addWidget(m_load);
    buttons->addWidget(m_cancel);
    v->addLayout(buttons);
    // The dialog only ends with accept or reject; whether anything is loaded is the caller's
    // choice on Accepted.
    connect(m_load, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 460);
}

} // namespace kelvane
