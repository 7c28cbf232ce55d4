#include "TAbNumSpin.h"

#include "InstrumentMath.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// A spin box as tall as a line edit in its font, in line with the edits and combo boxes beside it
// (the style alone would make it one pixel taller).
class LineHighSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QSize sizeHint() const override { return limited(QDoubleSpinBox::sizeHint()); }
    QSize minimumSizeHint() const override { return limited(QDoubleSpinBox::minimumSizeHint()); }

private:
    QSize limited(QSize size) const
    {
        size.setHeight(std::min(size.height(), lineEditHeight()));
        return size;
    }
    int lineEditHeight() const
    {
        // One line edit per font and style, asked once.
        static QHash<QString, int> heights;
        const QString key = font().key() + QLatin1Char('/') + style()->name();
        auto it = heights.constFind(key);
        if (it == heights.constEnd()) {
            QLineEdit probe;
            probe.setFont(font());
            probe.setStyle(style());
            it = heights.insert(key, probe.sizeHint().height());
        }
        return *it;
    }
};

} // namespace

TAbNumSpin::TAbNumSpin(QWidget *parent)
    : QWidget(parent)
    , m_spin(new LineHighSpinBox(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spin);
    m_spin->setDecimals(0);
    m_spin->setRange(m_min, m_max);
    // A typed number is one value, taken when the fitter is done; a step is taken at once.
    m_spin->setKeyboardTracking(false);
    m_spin->setAccelerated(true);
    setFocusProxy(m_spin);
    setFocusPolicy(m_spin->focusPolicy());
    setSizePolicy(m_spin->sizePolicy());
    // Code changes block the box's signals, so whatever arrives here came from the user.
    connect(m_spin, &QDoubleSpinBox::valueChanged, this, [this](double) {
        m_typed = false;
        m_edited = true;
        ++m_changes;
        emit changed();
    });
    m_edit = m_spin->findChild<QLineEdit *>();
    if (m_edit) {
        // textEdited comes from the fitter's keys only, never from the box showing a value.
        connect(m_edit, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    }
    // Enter or leaving the field: the typed number is the value now.
    connect(m_spin, &QAbstractSpinBox::editingFinished, this, [this] {
        commitTyped();
        forgetTyping();
    });
}

bool TAbNumSpin::commitTyped()
{
    if (!m_typed)
        return false;
    const unsigned before = m_changes;
    m_spin->interpretText(); // emits valueChanged when the box's own value moved
    m_typed = false;
    if (m_changes != before)
        return true;
    // The box rounds a value held from code to its decimals, so a typed "0.12" over a held 0.11956
    // leaves the box's value as it was; the fitter still meant 0.12.
    if (!m_edited && m_spin->value() != m_held) {
        m_edited = true;
        ++m_changes;
        emit changed();
        return true;
    }
    return false;
}

void TAbNumSpin::forgetTyping()
{
    if (!m_edit || (!m_edit->isUndoAvailable() && !m_edit->isRedoAvailable()))
        return;
    // Setting the text again empties the editor's undo history; the box hears nothing of it.
    const QSignalBlocker block(m_edit);
    const int start = m_edit->selectionStart();
    const int length = static_cast<int>(m_edit->selectedText().size());
    const int cursor = m_edit->cursorPosition();
    m_edit->setText(m_edit->text());
    if (start >= 0)
        m_edit->setSelection(start, length);
    else
        m_edit->setCursorPosition(cursor);
}

void TAbNumSpin::showHeld()
{
    const QSignalBlocker block(m_spin);
    m_spin->setValue(m_held);
}

void TAbNumSpin::setRange(double min, double max)
{
    if (!kelvane::orderRange(min, max))
        return;
    m_min = min;
    m_max = max;
    {
        const QSignalBlocker block(m_spin);
        m_spin->setRange(min, max);
    }
    // A narrower range moves the held value in, silently, like a value set from code.
    if (!m_edited) {
        m_held = std::clamp(m_held, m_min, m_max);
        showHeld();
    }
}

double TAbNumSpin::minimum() const
{
    return m_min;
}

double TAbNumSpin::maximum() const
{
    return m_max;
}

void TAbNumSpin::setStep(double step)
{
    if (std::isnan(step) || step < 0)
        return;
    m_spin->setSingleStep(step);
}

double TAbNumSpin::step() const
{
    return m_spin->singleStep();
}

void TAbNumSpin::setDecimals(int decimals)
{
    {
        const QSignalBlocker block(m_spin);
        m_spin->setDecimals(decimals);
    }
    // The box rounded its value to the old decimals; show the held value again in the new ones.
    if (!m_edited)
        showHeld();
}

int TAbNumSpin::decimals() const
{
    return m_spin->decimals();
}

void TAbNumSpin::setValue(double value)
{
    m_held = std::isnan(value) ? m_min : std::clamp(value, m_min, m_max);
    m_edited = false;
    m_typed = false; // the box drops typed text for a value set from code
    showHeld();
    forgetTyping();
}

double TAbNumSpin::value() const
{
    return m_edited ? m_spin->value() : m_held;
}
