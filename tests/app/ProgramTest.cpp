/*
 * Runs the program object with the "/?" argument and checks that it shows a modal box, returns 0
 * and still has a titled main window. Run() does not return while the box is open, so a timer
 * started beforehand closes it from within the box's own event loop.
 */
#include "support/GuiApp.h"

#include "app/MainForm.h"
#include "app/Program.h"
#include "app/ProgramInfo.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(Program, QuestionMarkShowsTheAboutBoxAndEndsWithoutTheBus)
{
    EnsureGuiApplication();
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    // Point the station at a file that does not exist: reaching the bus
    // would fail loudly instead of ending quietly.
    {
        // The inner block ends this object's life before Program starts; its destructor writes any
        // pending values to the file.
        QSettings ini(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
            QStringLiteral("Veriscope PV"));
        ini.setValue(QStringLiteral("Settings/SimStation"), settings.filePath("none.json"));
        ini.setValue(QStringLiteral("Settings/GpibDriver"), QStringLiteral("sim"));
    }
    QString aboutTitle;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // A tick that finds no modal window does nothing and the next one, 50 ms later, tries
        // again. The title is read before the box is closed.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            aboutTitle = modal->windowTitle();
            modal->close();
        }
    });
    closer.start(50);

    Program program;
    EXPECT_EQ(program.Run({ QStringLiteral("/?") }), 0);
    closer.stop();
    EXPECT_EQ(aboutTitle, QStringLiteral("About Veriscope Performance Verification"));
    ASSERT_NE(program.Window(), nullptr);
    EXPECT_EQ(program.Window()->windowTitle(),
        QStringLiteral("Veriscope Performance Verification, v") + ProgramVersionText()
            + QStringLiteral(" - Feb 2025 / QX"));
}

} // namespace
