/*
 * Reads and writes parameter images on disk, and names and finds restore points. readParameterFile
 * keeps at most ImageSize bytes of a file along with the file's full length.
 * parameterFileLengthNote explains a length other than ImageSize, and applyParameterFile copies
 * the bytes over an image that may already hold values. saveParameterFile writes through
 * QSaveFile. writeRestorePoint reuses it after choosing a free name under the parameter directory.
 * latestRestorePoint picks the newest file that matches the naming writeRestorePoint uses.
 */
#include "ParameterFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace kelvane {

const char *const ParameterDirName = "parametry";
const char *const RestorePointDirName = "backup";
const char *const ParameterFileSuffix = "kvset";

namespace {

// Whether a path that exists is something other than a regular file (symbolic links followed),
// with the reason.
bool notRegular(const QString &path, QString *why)
{
    // stat follows symbolic links, so a link to a regular file passes. A path that does not exist
    // also returns false here; the open that follows then reports it with the system's own reason.
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return false;
    *why = S_ISDIR(st.st_mode) ? QStringLiteral("is a directory") : QStringLiteral("is not a regular file");
    return true;
}

// Callers may pass a null error pointer and look only at the returned bool.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool readParameterFile(const QString &path, ParameterFileData &out, QString *error)
{
    QString why;
    // The type check happens before QFile::open, because opening a FIFO would block until
    // something writes to it.
    if (notRegular(path, &why)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(path, why));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Only the image's length is read, however long the file is.
    const QByteArray data = file.read(ImageSize);
    // A short read is not a failure: a 100-byte file yields 100 bytes and no error. Only a device
    // error reported by QFile ends the read here.
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    out.bytes = data;
    // The larger of the reported size and the bytes read, so fileLength is never below
    // bytes.size(). A 500-byte file gives bytes of 500 and fileLength 500; a 2000-byte file gives
    // 768 bytes and fileLength 2000.
    out.fileLength = std::max<qint64>(file.size(), data.size());
    return true;
}

QString parameterFileLengthNote(const QString &path, const ParameterFileData &data)
{
    // Example: fileLength 500 gives "only image bytes 0 to 499 are replaced", matching what
    // applyParameterFile copies.
    if (data.fileLength < ImageSize)
        return QStringLiteral("%1 holds %2 bytes, fewer than %3: only image bytes 0 to %4 are replaced, the rest "
                              "keep their values")
            .arg(path)
            .arg(data.fileLength)
            .arg(ImageSize)
            .arg(data.fileLength - 1);
    if (data.fileLength > ImageSize)
        return QStringLiteral("%1 holds %2 bytes, more than %3: only the first %3 are used")
            .arg(path)
            .arg(data.fileLength)
            .arg(ImageSize);
    return QString();
}

void applyParameterFile(const ParameterFileData &data, ImageBytes &image)
{
    // n is the smaller of the file's byte count and ImageSize. For a 500-byte file, offsets 0-499
    // are overwritten and 500-767 keep whatever the image held.
    const int n = static_cast<int>(std::min<qsizetype>(data.bytes.size(), ImageSize));
    for (int i = 0; i < n; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data.bytes.at(i));
}

bool saveParameterFile(const QString &path, const ImageBytes &image, QString *error)
{
    QString why;
    // A directory, FIFO or device at the path is refused before QSaveFile makes its temporary
    // file, so nothing is renamed over it.
    if (notRegular(path, &why)) {
        setError(error, QStringLiteral("Cannot write %1: it %2; not replaced").arg(path, why));
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
        return false;
    }
    // A short write cancels the save, which discards the temporary file and leaves any existing
    // file untouched.
    if (out.write(reinterpret_cast<const char *>(image.data()), ImageSize) != ImageSize) {
        const QString reason = out.errorString();
        out.cancelWriting();
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
        return false;
    }
    // commit() renames the finished temporary file over the target. On failure the old file stays
    // as it was.
    if (!out.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
        return false;
    }
    return true;
}

QString parameterDirectory(const QString &startDirectory)
{
    return QDir(startDirectory).filePath(QLatin1String(ParameterDirName));
}

QString restorePointDirectory(const QString &startDirectory)
{
    return QDir(parameterDirectory(startDirectory)).filePath(QLatin1String(RestorePointDirName));
}

QString fileNameDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString firstSaveFileName(const QString &chosenPath, const QDate &today)
{
    return chosenPath + fileNameDate(today);
}

QString writeRestorePoint(
    const QString &startDirectory, const ImageBytes &image, const QString &what, const QDateTime &when, QString *error)
{
    const QString dirPath = restorePointDirectory(startDirectory);
    // mkpath creates both the parameter folder and its backup folder in one call, and returns true
    // when they already exist.
    if (!QDir().mkpath(dirPath)) {
        setError(error, QStringLiteral("Cannot create the folder %1").arg(dirPath));
        return QString();
    }
    const QDir dir(dirPath);
    // Example stem: "2026-12-10_14-03-05_before-" followed by `what`. Each field has a fixed
    // width, so latestRestorePoint can compare stamps as text.
    const QString stem = fileNameDate(when.date()) + QLatin1Char('_') + when.time().toString(QStringLiteral("HH-mm-ss"))
        + QStringLiteral("_before-") + what;
    const QString suffix = QLatin1Char('.') + QLatin1String(ParameterFileSuffix);
    QString path = dir.filePath(stem + suffix);
    // isSymLink also catches a dangling link, which exists() reports as absent, so a restore point
    // is never written through a link. Suffixes _2 to _999 are tried in turn; a thousandth name in
    // one second gives up.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        if (n > 999) {
            setError(error, QStringLiteral("Cannot name a restore point in %1: too many for one second").arg(dirPath));
            return QString();
        }
        path = dir.filePath(stem + QLatin1Char('_') + QString::number(n) + suffix);
    }
    QString reason;
    if (!saveParameterFile(path, image, &reason)) {
        setError(error, reason);
        return QString();
    }
    return path;
}

QString latestRestorePoint(const QString &startDirectory)
{
    // <yyyy-MM-dd_HH-mm-ss>_before-<what>[_<n>].kvset
    static const QRegularExpression name(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})_before-.*?(?:_(\\d+))?\\.%1$")
            .arg(QLatin1String(ParameterFileSuffix)));
    struct Point {
        QString stamp;
        int number = 1;
        QDateTime written;
        QString path;
    };
    std::optional<Point> latest;
    const QDir dir(restorePointDirectory(startDirectory));
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file.fileName());
        if (!m.hasMatch())
            continue;
        // A name without a number counts as 1, so the first point of a second sorts before its
        // "_2".
        Point p { m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), file.lastModified(),
            file.filePath() };
        // The stamp is compared as text, which orders fixed-width date and time digits the same
        // way as time. Ties fall to the number, then to the modification time.
        const auto key = [](const Point &q) { return std::tie(q.stamp, q.number, q.written); };
        // Strict less-than: when all three keys are equal, the file met first in the listing is
        // kept.
        if (!latest || key(*latest) < key(p))
            latest = std::move(p);
    }
    return latest ? latest->path : QString();
}

} // namespace kelvane
