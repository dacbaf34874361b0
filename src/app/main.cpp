#include "app/Program.h"
#include "ui/LayoutFonts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseLayoutFonts();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    Program program;
    return program.Run(arguments);
}
