// The program's options, parsed without a window.
#include "CommandLine.h"

#include <QtTest>

using namespace kelvane;

// Tests parseCommandLine, the user-data folder functions, unattended() and commandLineUsage() as
// plain functions; each parse gets its own CommandLine and message string unless a test reuses one
// on purpose.
class TstCommandLine : public QObject {
    Q_OBJECT

    static std::vector<std::string> toArgs(const QStringList &args)
    {
        // Each QString becomes UTF-8 through toStdString, in the same order, so parseCommandLine
        // sees the row's arguments exactly as listed; an empty list gives an empty vector.
        std::vector<std::string> v;
        for (const QString &a : args)
            v.push_back(a.toStdString());
        return v;
    }

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error"); // the start of the message
        // An empty argument list is valid and leaves the message empty.
        QTest::newRow("nothing") << QStringList {} << true << "";
        QTest::newRow("demo") << QStringList { "--demo" } << true << "";
        QTest::newRow("help") << QStringList { "-h" } << true << "";
        // Both spellings are accepted in one run: the value as the next argument, and the value
        // after "=" in the same argument.
        QTest::newRow("two ports") << QStringList { "--com", "3=/dev/ttyUSB0", "--com=4=/dev/ttyS0" } << true << "";
        // Ports 0 and 17 fail while 3 and 4 pass; only the prefix up to ": " is checked, so the
        // reason that follows may be worded freely.
        QTest::newRow("port 0") << QStringList { "--com", "0=/dev/ttyS0" } << false << "--com 0=/dev/ttyS0: ";
        QTest::newRow("port 17") << QStringList { "--com", "17=/dev/ttyS0" } << false << "--com 17=/dev/ttyS0: ";
        QTest::newRow("no path") << QStringList { "--com", "3=" } << false << "--com 3=: ";
        // The option is last, so there is no next argument to take as its value.
        QTest::newRow("no value") << QStringList { "--com" } << false << "--com needs a value";
        QTest::newRow("letters") << QStringList { "--com", "x=/dev/ttyS0" } << false << "--com x=/dev/ttyS0: ";
        QTest::newRow("size") << QStringList { "--size", "1600x1000" } << true << "";
        QTest::newRow("size inline") << QStringList { "--size=809x650" } << true << "";
        // A size needs both numbers: "1600" lacks the height, "0x600" has a zero width and
        // "20000x600" a width too large.
        QTest::newRow("bad size") << QStringList { "--size", "1600" } << false << "--size 1600: ";
        QTest::newRow("zero size") << QStringList { "--size", "0x600" } << false << "--size 0x600: ";
        QTest::newRow("huge size") << QStringList { "--size", "20000x600" } << false << "--size 20000x600: ";
        QTest::newRow("screenshot") << QStringList { "--screenshot", "shot.png" } << true << "";
        QTest::newRow("screenshot without file")
            << QStringList { "--screenshot" } << false << "--screenshot needs a value";
        // "--screenshot=" has a value that is empty, which gives a different message from having
        // no value at all.
        QTest::newRow("screenshot empty")
            << QStringList { "--screenshot=" } << false << "--screenshot needs a file name";
        // "-platform offscreen" must not stop the parse, so "--demo" after it still counts.
        QTest::newRow("Qt's own options") << QStringList { "-platform", "offscreen", "--demo" } << true << "";
        // --user-data takes no value, so the "--demo" after it is parsed as an option of its own.
        QTest::newRow("user data") << QStringList { "--user-data", "--demo" } << true << "";
        QTest::newRow("records") << QStringList { "--records", "/tmp/cars.sqlite" } << true << "";
        QTest::newRow("records without file") << QStringList { "--records" } << false << "--records needs a value";
        QTest::newRow("records empty") << QStringList { "--records=" } << false << "--records needs a file name";
        QTest::newRow("unknown") << QStringList { "--frobnicate" } << false << "unknown option --frobnicate";
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        CommandLine cl;
        std::string message;
        // The result must equal the row's ok column.
        QCOMPARE(parseCommandLine(toArgs(args), cl, message), ok);
        // An empty expected prefix matches any message, so rows that succeed rely on the next
        // check instead.
        QVERIFY2(QString::fromStdString(message).startsWith(error), message.c_str());
        // A failure must always give a message, and a success must give none.
        QCOMPARE(message.empty(), ok);
    }

    void valuesAreKept()
    {
        CommandLine cl;
        std::string error;
        QVERIFY(parseCommandLine(toArgs({ "--com", "3=/dev/ttyUSB0", "--com=4=/dev/ttyS0", "--size", "1600x1000",
                                     "--screenshot=out.png", "--demo", "--records", "cars.sqlite" }),
            cl, error));
        // Ports keep the order they were given in, whatever spelling each one used.
        QCOMPARE(cl.ports.size(), std::size_t(2));
        QCOMPARE(cl.ports[0].first, 3);
        QCOMPARE(cl.ports[0].second, std::string("/dev/ttyUSB0"));
        QCOMPARE(cl.ports[1].first, 4);
        QCOMPARE(cl.ports[1].second, std::string("/dev/ttyS0"));
        QCOMPARE(cl.width, 1600);
        QCOMPARE(cl.height, 1000);
        QCOMPARE(cl.screenshot, std::string("out.png"));
        QVERIFY(cl.demo);
        QVERIFY(!cl.help);
        QCOMPARE(cl.records, std::string("cars.sqlite"));
    }

    // --user-data: the XDG data home's "kelvane", created when missing, becomes the current
    // directory; without the option nothing moves.
    void userDataFolderIsMadeAndEntered()
    {
        CommandLine cl;
        std::string error;
        QVERIFY(parseCommandLine(toArgs({ "--demo" }), cl, error));
        QVERIFY(!cl.userData);
        QVERIFY(parseCommandLine(toArgs({ "--user-data" }), cl, error));
        QVERIFY(cl.userData);

        // Neither "share" nor "share/kelvane" exists yet under this temporary folder, so entering
        // the folder has to create both levels.
        QTemporaryDir home;
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        const QString cwd = QDir::currentPath();
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toLocal8Bit());
        const QString expected = home.filePath(QStringLiteral("share/kelvane"));
        QCOMPARE(QString::fromStdString(userDataDirectory()), expected);
        QVERIFY(enterUserDataDirectory(error));
        QCOMPARE(QDir::currentPath(), expected);
        // Entering again succeeds when the folder already exists and is already the current
        // directory.
        QVERIFY(enterUserDataDirectory(error)); // already there
        // A file where the folder should be: a clear reason, nothing entered.
        QVERIFY(QDir::setCurrent(cwd));
        // A plain file named "kelvane" takes the place of the folder, so it cannot be made there.
        QTemporaryDir blocked;
        QFile file(blocked.filePath(QStringLiteral("kelvane")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_DATA_HOME", blocked.path().toLocal8Bit());
        QVERIFY(!enterUserDataDirectory(error));
        QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("cannot be created")), error.c_str());
        // A failed enter leaves the current directory where it was.
        QCOMPARE(QDir::currentPath(), cwd);
        // isNull tells an unset variable from one that is set but empty, so the variable's earlier
        // state comes back exactly.
        if (before.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", before);
    }

    // A screenshot run is unattended: its messages go to standard error, never to a message box.
    void aScreenshotRunIsUnattended()
    {
        CommandLine cl;
        std::string error;
        QVERIFY(parseCommandLine(toArgs({ "--demo" }), cl, error));
        // A demo run has no screenshot and still counts as attended.
        QVERIFY(!cl.unattended());
        QVERIFY(parseCommandLine(toArgs({ "--screenshot", "a.png" }), cl, error));
        QVERIFY(cl.unattended());
        QVERIFY(QString::fromLatin1(commandLineUsage()).contains(QStringLiteral("standard error")));
    }
};

// Creates no application object, so the options are parsed with no GUI set up.
QTEST_APPLESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
