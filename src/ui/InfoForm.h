#pragma once

#include <QPointer>
#include <QWidget>

class Clock;
class QLabel;
class QTimer;

// The please-wait status window: centred text on a small window without a
// title bar, centred over the main window and sized to its text (in twips:
// text width + 675 by text height + 315, the text at 300, 120).
class InfoForm : public QWidget {
    Q_OBJECT
public:
    explicit InfoForm(QWidget* mainWindow = nullptr);

    // Replaces the text, then resizes and recentres the window.
    void SetText(const QString& text);
    // The text as set, without the timer line.
    QString Text() const;

    // Adds a last line counting the time on `clock` since `start` against
    // the expected seconds (0: none), brought up to date several times a
    // second until the window goes.
    void StartTimer(const Clock& clock, double start, double expectedSeconds);
    // The timer line as shown, empty without a timer.
    QString TimerText() const { return TimerLine; }
    // Brings the timer line up to the clock's present time.
    void UpdateTimer();

    QLabel* InfoText() const { return Label; }
    int WidthTwips() const { return Width; }
    int HeightTwips() const { return Height; }

private:
    void Layout();

    QPointer<QWidget> Main;
    QLabel* Label = nullptr;
    QString Caption;
    QString TimerLine;
    QTimer* Ticker = nullptr;
    const Clock* TimerClock = nullptr;
    double TimerStart = 0.0;
    double TimerExpected = 0.0;
    int Width = 0;
    int Height = 0;
};

// The status window's lifetime and text rules: "" unloads it, a text that
// begins with "+" appends a line, any other text replaces the text; the
// window is created and shown on the first text.
class InfoWindow {
public:
    explicit InfoWindow(QWidget* mainWindow = nullptr);
    ~InfoWindow();
    InfoWindow(const InfoWindow&) = delete;
    InfoWindow& operator=(const InfoWindow&) = delete;

    void SetMainWindow(QWidget* mainWindow);
    void ShowInfo(const QString& text);
    // A timer line under the text while the window is up; none without one.
    void ShowTimer(const Clock& clock, double start, double expectedSeconds);

    // The window while it is up, else nullptr.
    InfoForm* Form() const { return Window.data(); }

private:
    QPointer<QWidget> Main;
    QPointer<InfoForm> Window;
};
