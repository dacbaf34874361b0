/*
 * Creates the test program's QApplication on demand and runs its event loop in short slices until
 * a condition holds.
 */
#include "support/GuiApp.h"

#include "ui/LayoutFonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

QApplication* EnsureGuiApplication()
{
    // QApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "veriscope_tests";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        // The windows under test get the fonts the program gives them.
        UseLayoutFonts();
    }
    // Null if the existing instance is a plain QCoreApplication.
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

bool PumpUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds even with zero
    // seconds.
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
