#pragma once

#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QPushButton;
class QWidget;

// The program's own message box: a white message area, up to three buttons
// right-aligned on a grey strip, and the kind of message as a text marker in
// the title bar. Style and button codes follow the familiar message-box
// numbering (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).

// The style code split into its fields: bits 0-3 the button set, 4-7 the
// title marker, 8-11 the focus button. A code of 15 or less is the button set
// alone.
struct MessBoxStyle {
    int Buttons = 0;
    int Marker = 0;
    int Focus = 0;
};

// `value` in binary with at least `digits` digits; `digits` grows until
// 2^digits - 1 reaches the value and is written back.
QString DecToBin(qint64 value, int& digits);
// The value of a string of binary digits (blanks ignored) as decimal text.
QString BinToDec(const QString& binary);
MessBoxStyle DecodeMessBoxStyle(int style);

// The window title: a blank, the title without outer blanks, the marker.
QString MessBoxTitle(int style, const QString& title);

// Captions of the buttons of a set, index 0 (right) to 2 (left); empty for a
// hidden button. A set outside 0-5 is shown as a plain OK box.
std::array<QString, 3> MessBoxCaptions(int buttonSet);

// Button code of a caption, 0 for an unknown one.
int MessBoxButtonCode(const QString& caption);

// The window's geometry in twips. Widths and heights of the window are outer
// sizes (frame and title bar included); positions are in the client area.
struct MessBoxLayout {
    static constexpr int FrameExtraWidth = 90; // outer width less client width
    static constexpr int FrameExtraHeight = 405; // outer height less client height
    static constexpr int ButtonWidth = 1095;
    static constexpr int ButtonHeight = 375;
    static constexpr int LabelLeft = 120;
    static constexpr int LabelTop = 120;

    int OuterWidth = 3825;
    int OuterHeight = 1530;
    int FrameWidth = 3825; // the white message area
    int FrameHeight = 495;
    int LineRight = 3855; // the line along the top of the message area
    int LabelWidth = 3515;
    int LabelHeight = 195;
    int ButtonTop = 600;
    std::array<int, 3> ButtonLeft { 2520, 1320, 120 };
    std::array<bool, 3> ButtonVisible { true, true, true };
    std::array<QString, 3> Captions;
    int CaptionWidth = 0; // width of the upper-cased title, as measured
    int FocusIndex = 0; // the button that takes the focus
    QString Title;

    int ClientWidth() const { return OuterWidth - FrameExtraWidth; }
    int ClientHeight() const { return OuterHeight - FrameExtraHeight; }
};

// Lays the window out for a message whose label measures labelWidth ×
// labelHeight and whose upper-cased title measures captionWidth (all twips).
MessBoxLayout LayOutMessBox(
    int style, const QString& title, int labelWidth, int labelHeight, int captionWidth);

class MessBox : public QDialog {
    Q_OBJECT
public:
    // Builds and lays out the window for one message; `owner` is the window
    // it opens centred on and blocks while shown.
    MessBox(const QString& text, int style, const QString& title, QWidget* owner = nullptr);

    // Shows the window modally and returns the code of the pressed button.
    int Run();

    // The pressed button's code; 0 while none has been pressed.
    int Result() const { return ResultCode; }
    const MessBoxLayout& Layout() const { return Geometry; }
    QPushButton* Button(int index) const { return Buttons.at(static_cast<size_t>(index)); }
    QLabel* MessageLabel() const { return LabelMsg; }
    QWidget* MessageArea() const { return FrameMsg; }

    // Presses a button as a click would.
    void Press(int index);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool HandleKey(QKeyEvent* event);
    void PressFocused();
    void MoveFocus(int step);
    int FocusedIndex() const;

    MessBoxLayout Geometry;
    QWidget* FrameMsg = nullptr;
    QWidget* LineMsg = nullptr;
    QLabel* LabelMsg = nullptr;
    std::array<QPushButton*, 3> Buttons {};
    int ResultCode = 0;
};

// One message through a fresh window, modal over `owner`.
int ShowMessBox(QWidget* owner, const QString& text, int style, const QString& title);
