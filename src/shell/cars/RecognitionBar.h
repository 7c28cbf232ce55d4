#pragma once
// The bar at the top of the window that says which car the connected controller belongs to, once
// its image has been read: a car of the records with the same settings as it left them, the nearest
// car with the settings that differ since, or "a car not in the records". It asks nothing modal: the
// readings and every page go on beside it, and the visit stays an unassigned car until the fitter
// answers (or for good, with "not now").

#include "CarRecords.h"

#include <QFrame>
#include <QStringList>

class QLabel;
class QPushButton;

namespace kelvane {

class RecognitionBar : public QFrame {
    Q_OBJECT
public:
    explicit RecognitionBar(QWidget *parent = nullptr);

    // Shows the bar for a recognition; `differences` lists the settings that differ since the car's
    // visit, in words ("engine type: 4 cylinders -> 6 cylinders"), for a near match: as many as two
    // lines hold, the rest counted ("and 3 more"), all of them in the tooltip.
    void propose(const records::Recognition &recognition, const QStringList &differences);
    // The image could not be read whole: nothing to recognise; the fitter may still choose a car.
    void proposeUnread();
    // The visit has its car (or the connection ended): the bar goes.
    void dismiss();

    QLabel *headline() const { return m_headline; }
    QLabel *differences() const { return m_differences; }

signals:
    void thisCarChosen(); // the proposed car
    void newCarChosen(); // "new car..."
    void otherCarChosen(); // "another car..." (the records)
    void notNowChosen();
    // Shown or hidden: the window lays its pages out again.
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showBar();
    void fitDifferences();

    QLabel *m_headline = nullptr;
    QLabel *m_differences = nullptr;
    QPushButton *m_thisCar = nullptr;
    QPushButton *m_newCar = nullptr;
    QPushButton *m_otherCar = nullptr;
    QPushButton *m_notNow = nullptr;
    QStringList m_all; // the differences of a near match
    QString m_note; // the line said instead (no car found, image not read)
};

} // namespace kelvane
