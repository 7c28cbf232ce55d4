#include "RecognitionBar.h"

#include "Timeline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvane {

RecognitionBar::RecognitionBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("RecognitionBar"));
    // An information bar's pale yellow, on this frame alone (a style sheet reaching further would
    // be inherited by every child).
    setStyleSheet(QStringLiteral("#RecognitionBar { background: #fff5cc; border-bottom: 1px solid #d9c27a; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("LabelRecognition"));
    m_headline->setWordWrap(true);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_differences = new QLabel(this);
    m_differences->setObjectName(QStringLiteral("LabelRecognitionDifferences"));
    m_differences->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(m_differences);
    row->addLayout(texts, 1);

    auto button = [this, row](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    m_thisCar = button("ButtonRecognitionThisCar", QStringLiteral("this car"));
    m_newCar = button("ButtonRecognitionNewCar", QStringLiteral("new car..."));
    m_otherCar = button("ButtonRecognitionOtherCar", QStringLiteral("another car..."));
    m_notNow = button("ButtonRecognitionNotNow", QStringLiteral("not now"));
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
    QString listed;
    if (r.kind == records::MatchKind::Near && !differences.isEmpty()) {
        QStringList shown = differences.mid(0, ShownDifferences);
        if (differences.size() > ShownDifferences)
            shown << QStringLiteral("and %1 more").arg(differences.size() - ShownDifferences);
        listed = shown.join(QStringLiteral("; "));
    } else if (!found) {
        listed = QStringLiteral("The controller's settings match no car's settings as left at its last visit. "
                                "This visit is kept as a car not yet named.");
    }
    m_differences->setText(listed);
    m_differences->setToolTip(differences.join(QLatin1Char('\n')));
    m_differences->setVisible(!listed.isEmpty());
    m_thisCar->setVisible(found);
    m_newCar->setVisible(!found);
    m_thisCar->setToolTip(found ? QStringLiteral("This visit is %1's").arg(r.car.plate) : QString());
    showBar();
}

void RecognitionBar::proposeUnread()
{
    m_headline->setText(QStringLiteral("a car not recognised"));
    m_differences->setText(QStringLiteral("The controller's settings could not all be read, so they are not compared "
                                          "with the records. This visit is kept as a car not yet named."));
    m_differences->setToolTip(QString());
    m_differences->show();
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
