#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("Veriscope Performance Verification"));
    placeholder.show();
    return app.exec();
}
