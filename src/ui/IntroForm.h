#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

// The splash: the program's caption line in large blue type on a window
// without a title bar, shown for a few seconds when the main window first
// comes up. A tick of its timer or a click on it closes it.
class IntroForm : public QDialog {
    Q_OBJECT
public:
    // `captionLine` is the main window's caption ("<title>, v<version> - <release> / QX").
    explicit IntroForm(const QString& captionLine, QWidget* parent = nullptr);

    // Sets the time the splash stays up; the timer starts once it is shown.
    void SetSeconds(int seconds);

    QLabel* Label1() const { return Label; }
    QTimer* Timer1() { return &Timer; }
    // Client size in twips: the label's width + 600 by 810.
    int WidthTwips() const { return Width; }
    int HeightTwips() const { return 810; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish();

    QLabel* Label = nullptr;
    QTimer Timer;
    int Width = 0;
};

// Shows the splash modally over `mainWindow` for `seconds`; returns at once
// when seconds is below 1.
void Intro(QWidget* mainWindow, const QString& captionLine, int seconds);
