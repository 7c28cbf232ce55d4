#include "RecognitionBar.h"

#include "Timeline.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace kelvane {

RecognitionBar::RecognitionBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("RecognitionBar"));
    // An information bar's pale yellow, on this frame alone (a style sheet reaching further would
    // be inherited by every child).
    setStyleSheet(QStringLiteral("#RecognitionBar { background: #fff5cc; border-bottom: 1px solid #d9c27a; }"));
    // The texts on the left, the buttons in two rows on the right: the bar stays three lines high
    // above the pages, which are laid out for the window's height.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 3, 6, 3);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("LabelRecognition"));
    m_headline->setWordWrap(true);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_differences = new QLabel(this);
    m_differences->setObjectName(QStringLiteral("LabelRecognitionDifferences"));
    m_differences->setWordWrap(true);
    m_differences->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_headline, 0, 0);
    grid->addWidget(m_differences, 1, 0);
    grid->setColumnStretch(0, 1);

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    m_thisCar = button("ButtonRecognitionThisCar", QStringLiteral("this car"));
    m_newCar = button("ButtonRecognitionNewCar", QStringLiteral("new car..."));
    m_otherCar = button("ButtonRecognitionOtherCar", QStringLiteral("another car..."));
    m_notNow = button("ButtonRecognitionNotNow", QStringLiteral("not now"));
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    first->addWidget(m_thisCar);
    first->addWidget(m_newCar);
    first->addWidget(m_otherCar);
    auto *second = new QHBoxLayout;
    second->addStretch(1);
    second->addWidget(m_notNow);
    grid->addLayout(first, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(second, 1, 1, Qt::AlignRight | Qt::AlignTop);
    connect(m_thisCar, &QPushButton::clicked, this, &RecognitionBar::thisCarChosen);
    connect(m_newCar, &QPushButton::clicked, this, &RecognitionBar::newCarChosen);
    connect(m_otherCar, &QPushButton::clicked, this, &RecognitionBar::otherCarChosen);
    connect(m_notNow, &QPushButton::clicked, this, &RecognitionBar::notNowChosen);
    hide();
}

void RecognitionBar::propose(const records::Recognition &r, const QStringList &differences)
{
    const bool found = r.kind != records::MatchKind::None;
    m_headline->setText(found ? recognitionHeadline(r) : QStringLiteral("a car not in the records"));
    m_all = r.kind == records::MatchKind::Near ? differences : QStringList();
    m_note = found ? QString()
                   : QStringLiteral("Its settings match no car's as left at its last visit; this visit is kept "
                                    "as a car not yet named.");
    m_differences->setToolTip(m_all.join(QLatin1Char('\n')));
    m_thisCar->setVisible(found);
    m_newCar->setVisible(!found);
    m_thisCar->setToolTip(found ? QStringLiteral("This visit is %1's").arg(r.car.plate) : QString());
    fitDifferences();
    showBar();
}

void RecognitionBar::fitDifferences()
{
    // As many of the differences as two lines hold, the rest counted; all of them in the tooltip.
    QString text = m_note;
    if (!m_all.isEmpty()) {
        // The headline stands in the same column and is always laid out (the differences' own
        // label may have been hidden, its width left behind).
        const int width = std::max(80, m_headline->contentsRect().width());
        const QFontMetrics fm(m_differences->font());
        for (int n = static_cast<int>(m_all.size()); n >= 1; --n) {
            QStringList shown = m_all.mid(0, n);
            if (n < m_all.size())
                shown << QStringLiteral("and %1 more").arg(m_all.size() - n);
            text = QStringLiteral("since then: ") + shown.join(QStringLiteral("; "));
            if (fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() <= 2 * fm.lineSpacing())
                break;
        }
    }
    if (m_differences->text() != text)
        m_differences->setText(text);
    m_differences->setVisible(!text.isEmpty());
}

void RecognitionBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QString before = m_differences->text();
    fitDifferences();
    if (m_differences->text() != before)
        emit heightChanged();
}

void RecognitionBar::proposeUnread()
{
    m_headline->setText(QStringLiteral("a car not recognised"));
    m_all.clear();
    m_note = QStringLiteral("The controller's settings could not all be read, so they are not compared with the "
                            "records; this visit is kept as a car not yet named.");
    m_differences->setToolTip(QString());
    fitDifferences();
    m_thisCar->hide();
    m_newCar->show();
    showBar();
}

void RecognitionBar::showBar()
{
    // Its height follows its texts: the window lays its pages out again under it.
    show();
    raise();
    emit heightChanged();
}

void RecognitionBar::dismiss()
{
    if (!isVisibleTo(parentWidget()))
        return;
    hide();
    emit heightChanged();
}

} // namespace kelvane
