// The yardstick of bench_startup: a bare Qt main window with a menu bar of the window's five menus,
// at the window's default size, shown and left running.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char *title : { "file", "port", "options", "language", "help" })
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("item"));
    window.resize(809, 650);
    window.show();
    return app.exec();
}
