/*
 * Adds "report..." to the file menu and, when it is chosen, writes the workshop report of the
 * connected controller as a PDF, then keeps a copy with the visit. report1Click runs as one
 * sequence: connection check, remarks, target file, report language. Then, with polling paused, it
 * reads the controller's image when the last upload was cut off, and the error memory when the
 * list is not current. It fills a ReportSource from the session, options, visit and live values,
 * writes the built document and keeps the file. Each failure shows a message and stops.
 */
#include "ReportItem.h"

#include "AppState.h"
#include "BlockingGuards.h"
#include "FieldCodec.h"
#include "FieldTable.h"
#include "ImageUpload.h"
#include "Obd.h"
#include "ParameterFile.h"
#include "ReportContent.h"
#include "ReportLanguage.h"
#include "ReportPdf.h"
#include "UserInteraction.h"
#include "UserOptions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QTimer>

namespace kelvane {

ReportItem::ReportItem(QMenu &file, QAction *before, QTimer &pollTimer, AppState &state, UserInteraction &user)
    : QObject(&file)
    , m_pollTimer(pollTimer)
    , m_state(state)
    , m_user(user)
{
    setObjectName(QStringLiteral("ReportItem"));
    // now and exeDir are public so a test can replace them after construction; these are the
    // defaults for a running program.
    now = [] { return QDateTime::currentDateTime(); };
    exeDir = QCoreApplication::applicationDirPath();
    m_action = new QAction(QStringLiteral("report..."), &file);
    m_action->setObjectName(QStringLiteral("report1"));
    connect(m_action, &QAction::triggered, this, &ReportItem::report1Click);
    file.insertAction(before, m_action);
}

void ReportItem::report1Click()
{
    ControllerSession &s = m_state.session;
    if (!s.conn.Connected) {
        m_user.message(QString::fromLatin1(NoConnectionText));
        return;
    }
    // The workshop and the car are in the header already (the options, the records): the fitter
    // adds what this report is to say besides.
    const std::optional<QString> text
        = m_user.askText(QStringLiteral("report"), QStringLiteral("Remarks for this report:"), m_fitterText);
    // nullopt means the fitter cancelled; an empty text is a valid answer. The last remarks are
    // offered again as the starting text.
    if (!text)
        return;
    // The remarks are kept before the file choice, so cancelling there still keeps them for the
    // next report.
    m_fitterText = *text;
    const QString start = QString::fromStdString(m_state.startDirectory);
    const QDateTime created = now();
    const QString folder = parameterDirectory(start);
    const std::optional<records::CarDetails> &car = m_state.visit.car();
    // Without car details the plate part of the suggested name is empty.
    const QString path = m_user.chooseReportFile(
        QDir(folder).filePath(report::reportFileName(car ? car->plate : QString(), created.date())));
    if (path.isEmpty())
        return;
    QString error;
    if (!report::reportTargetUsable(path, &error)) {
        m_user.message(QStringLiteral("The report was not written.\n%1").arg(error));
        return;
    }
    const report::ReportLanguage lang = report::loadReportLanguage(QString(), start, exeDir);

    report::ReportSource src;
    // After an upload that was cut off the program's image is what it meant to send, not what the
    // car holds: the report reads the controller's own image.
    ParameterImage controllerImage;
    const bool readImage = m_state.journal.uploadInterrupted();
    {
        TimerPause pause(&m_pollTimer);
        BusyCursor busy;
        if (readImage) {
            struct Quiet : UploadView {
                void setProgress(int, int) override { }
                void showMessage(const std::string &) override { }
                void showImage() override { }
            } quiet;
            // Polling is switched off for the read and restored before either outcome is reported,
            // so the early return below leaves it as it was.
            const std::uint8_t polling = s.conn.PollingEnabled;
            s.conn.PollingEnabled = 0;
            // A live reply the polling cycle asked for would be taken for the first block's.
            s.link.sleepMs(UploadSettleMs);
            // Up to 64 reads drain bytes still waiting on an open port, and the first empty read
            // ends the loop.
            for (int i = 0; i < 64 && s.linkState.PortOpen == 1; ++i) {
                std::uint32_t got = 0;
                s.link.ReadComPort(s.linkState.ComHandle, s.linkState.ReadScratch.data(), got, RxBufferSize);
                if (got == 0)
                    break;
            }
            // A negative result means the whole image arrived; otherwise it is the byte offset of
            // the block that did not.
            const int missing = readControllerImage(s, controllerImage.bytes, quiet, ImageReadTries);
            s.conn.PollingEnabled = polling;
            // The polling cycle starts again from its first phase after the read.
            s.polling.PollPhase = 0;
            if (missing >= 0) {
                m_user.message(QStringLiteral("The report was not written: an upload was cut off, and the "
                                              "controller did not deliver its image (block at byte %1), so what the "
                                              "car holds is not known.")
                                   .arg(missing));
                return;
            }
        }
        // The error memory as the diagnostic page lists it; read now when it has not been yet.
        if (m_state.errorMemory.list().kind != ErrorList::Kind::Faults || m_state.errorMemory.list().fromEarlierRead) {
            // The read happens unless the list already holds faults from the current read, and a
            // failed read stops the report.
            if (m_state.errorMemory.read().status != ErrorReadStatus::Read) {
                m_user.message(
                    QStringLiteral("The report was not written: %1.").arg(QLatin1String(ErrorReadFailedText)));
                return;
            }
        }
        src.errors = m_state.errorMemory.list();
    }
    // controllerImage lives on this function's stack, which outlasts every use of src below.
    src.image = readImage ? &controllerImage : &s.image;
    src.timeBases = s.timeBases;
    src.texts = lang.texts;
    // A language that failed to load leaves the texts in English, and the language name says so.
    src.language = lang.error.isEmpty() ? lang.name : QStringLiteral("English");
    const records::UserOptions options = records::readUserOptions(m_state.optionsPath);
    src.workshopName = options.workshopName;
    src.workshopAddress = options.workshopAddress;
    if (car)
        src.car = report::ReportCar { car->plate, car->vin, car->make, car->model, car->engine, car->gasKit,
            car->customerName, car->customerPhone };
    src.fitterText = m_fitterText;
    src.created = created;
    src.fromController = true;
    src.source = report::portDescription(s);
    src.hardwareRevision = s.conn.HardwareRevision;
    src.softwareRevision = s.conn.SoftwareRevision;
    src.decimalPoint = QLocale().decimalPoint().at(0);
    // Work times are taken from live values only after polling accepted at least one reply;
    // otherwise they stay unset.
    if (s.polling.stats().accepted > 0)
        src.workTimes = report::WorkTimes { s.live.u32(rec::PetrolWorkTime), s.live.u32(rec::GasWorkTime), true };
    const FieldDef *obd = findField(QStringLiteral("Obd"));
    // Trouble codes need hardware revision 2 or later and a nonzero Obd setting. A missing Obd
    // field counts as disabled.
    if (s.conn.HardwareRevision < 2)
        src.troubleCodesNote = QStringLiteral("not read: the controller has no OBD (hardware revision below 2)");
    else if (!obd || storedValue(s.image, *obd) == 0)
        src.troubleCodesNote = QStringLiteral("not read: OBD/CAN is disabled");
    else
        src.troubleCodes = troubleCodes(s.live); // as the OBD page lists them
    // The changes of this visit only: another car served the same day has visits of its own.
    src.changes = m_state.visit.visitEntries(s.conn.connectionId);

    const report::ReportDocument doc = report::buildReport(src);
    if (!report::writeReportPdf(doc, path, &error)) {
        m_user.message(QStringLiteral("The report was not written.\n%1").arg(error));
        return;
    }
    // lastWritten changes only after the PDF was written.
    m_lastWritten = path;
    QString done = QStringLiteral("The report is written to %1.").arg(QDir::toNativeSeparators(path));
    if (!lang.error.isEmpty())
        done += QStringLiteral("\nIt is in English: %1").arg(lang.error);
    // The report is kept with the visit, whatever becomes of the file.
    if (m_state.visit.active()) {
        QFile written(path);
        QString kept;
        // The written file is read back and handed to the visit. An empty return from keepReport,
        // or a file that cannot be opened, counts as not kept.
        if (written.open(QIODevice::ReadOnly))
            kept = m_state.visit.keepReport(QFileInfo(path).fileName(), written.readAll());
        // The message gives the records' error when there is one, else the file's.
        if (kept.isEmpty())
            done += QStringLiteral("\nIt could not be kept with the visit in the car records: %1")
                        .arg(m_state.visit.records().lastError().isEmpty() ? written.errorString()
                                                                           : m_state.visit.records().lastError());
    }
    // The hint follows every report written while the options hold no workshop name.
    if (options.workshopName.isEmpty())
        done += QStringLiteral(
            "\nSet the workshop's name and address under options > workshop... and every report prints them.");
    m_user.message(done);
}

} // namespace kelvane
