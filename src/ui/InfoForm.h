#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

// The please-wait status window: centred text on a small window without a
// title bar, centred over the main window and sized to its text (in twips:
// text width + 675 by text height + 315, the text at 300, 120).
class InfoForm : public QWidget {
    Q_OBJECT
public:
    explicit InfoForm(QWidget* mainWindow = nullptr);

    // Replaces the text, then resizes and recentres the window.
    void SetText(const QString& text);
    QString Text() const;

    QLabel* InfoText() const { return Label; }
    int WidthTwips() const { return Width; }
    int HeightTwips() const { return Height; }

private:
    QPointer<QWidget> Main;
    QLabel* Label = nullptr;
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

    // The window while it is up, else nullptr.
    InfoForm* Form() const { return Window.data(); }

private:
    QPointer<QWidget> Main;
    QPointer<InfoForm> Window;
};
