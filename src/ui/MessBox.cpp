/*
 * Shows a modal message box whose style number selects the buttons, a marker in the title and the
 * button with the focus. DecodeMessBoxStyle splits the number, LayOutMessBox computes the geometry
 * in twips from measured text sizes, and the MessBox constructor builds the widgets from that
 * result. Button 0 is the right-hand one and indexes grow to the left. Clicks and keys end in
 * Press, which stores the answer code that Run returns.
 */
#include "ui/MessBox.h"

#include "ui/LayoutFonts.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace {

constexpr int SideMargins = 310; // window width less label width

// Removes spaces only; tabs and line breaks at the ends stay.
QString TrimBlanks(const QString& s)
{
    int from = 0;
    int to = s.size();
    while (from < to && s[from] == QLatin1Char(' '))
        ++from;
    while (to > from && s[to - 1] == QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

QString MarkerText(int marker)
{
    switch (marker) {
    case 1:
        return QStringLiteral("  <Critical>");
    case 2:
        return QStringLiteral("  < ? >");
    case 3:
        return QStringLiteral("  < ! >");
    case 4:
        return QStringLiteral("  <Info>");
    default:
        return QString(); // 0, and codes no caller passes
    }
}

// Each further button adds 1200 twips, the distance between buttons in LayOutMessBox. With
// SideMargins added, the leftmost button always lands at 120: 1425 - 1305, 2625 - 2505 and 3825 -
// 3705.
int MinimumLabelWidth(int buttonSet)
{
    switch (buttonSet) {
    case 1:
    case 4:
    case 5:
        return 2315;
    case 2:
    case 3:
        return 3515;
    default:
        return 1115;
    }
}

// Message texts are joined with line feeds; a CR LF or lone CR from a file or
// a device reply must not show as a stray glyph.
QString NormaliseLineBreaks(QString text)
{
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QFont MessBoxFont()
{
    QFont font(LayoutSansFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(LayoutSansPoints);
    return font;
}

} // namespace

// On entry digits is the least width wanted, on return the width used. The value 65 with digits 1
// grows to 7 and gives "1000001". Growth stops at 62 so that the signed shift cannot overflow, and
// a negative value does not widen the result at all.
QString DecToBin(qint64 value, int& digits)
{
    if (digits < 1)
        digits = 1;
    while (digits < 62 && (qint64(1) << digits) - 1 < value)
        ++digits;
    QString out(digits, QLatin1Char('0'));
    for (int bit = 0; bit < digits && bit < 64; ++bit) {
        if ((static_cast<quint64>(value) >> bit) & 1u)
            out[digits - 1 - bit] = QLatin1Char('1');
    }
    return out;
}

// Blanks are skipped and any character other than "1" counts as a zero digit; an empty string
// gives "0".
QString BinToDec(const QString& binary)
{
    quint64 value = 0;
    for (QChar c : binary) {
        if (c == QLatin1Char(' '))
            continue;
        value = value * 2 + (c == QLatin1Char('1') ? 1 : 0);
    }
    return QString::number(value);
}

// Above 15 the style is read as three groups of four bits: focus, marker, buttons. For 292 the
// bits are 0001 0010 0100, so focus 1, marker 2 and button set 4. Bits above the twelfth are
// dropped.
MessBoxStyle DecodeMessBoxStyle(int style)
{
    MessBoxStyle out;
    if (style > 15) {
        int digits = 1;
        // The smallest style here, 16, has five digits, so seven zeros are just enough to make
        // twelve.
        const QString bits = (QStringLiteral("0000000") + DecToBin(style, digits)).right(12);
        out.Buttons = BinToDec(bits.right(4)).toInt();
        out.Marker = BinToDec(bits.mid(4, 4)).toInt();
        out.Focus = BinToDec(bits.left(4)).toInt();
    } else {
        out.Buttons = style;
    }
    return out;
}

// Title "Save " with style 16 gives " Save  <Critical>".
QString MessBoxTitle(int style, const QString& title)
{
    return QLatin1Char(' ') + TrimBlanks(title) + MarkerText(DecodeMessBoxStyle(style).Marker);
}

// Captions run from right to left, so set 3 reads Yes, No, Cancel on screen. An empty caption
// means the button is hidden; the first is filled in every set, so there is always a button to
// focus.
std::array<QString, 3> MessBoxCaptions(int buttonSet)
{
    switch (buttonSet) {
    case 1:
        return { QStringLiteral("Cancel"), QStringLiteral("OK"), QString() };
    case 2:
        return { QStringLiteral("Ignore"), QStringLiteral("Retry"), QStringLiteral("Abort") };
    case 3:
        return { QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Yes") };
    case 4:
        return { QStringLiteral("No"), QStringLiteral("Yes"), QString() };
    case 5:
        return { QStringLiteral("Cancel"), QStringLiteral("Retry"), QString() };
    default:
        return { QStringLiteral("OK"), QString(), QString() };
    }
}

// The code is the caption's place in the list, counted from 1: OK is 1, Yes 6, No 7. The match is
// by text, so a caption changed in MessBoxCaptions must change here too, or it yields 0, which the
// dialog takes as not answered.
int MessBoxButtonCode(const QString& caption)
{
    static const QString captions[]
        = { QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Abort"), QStringLiteral("Retry"),
              QStringLiteral("Ignore"), QStringLiteral("Yes"), QStringLiteral("No") };
    for (int i = 0; i < 7; ++i) {
        if (caption == captions[i])
            return i + 1;
    }
    return 0;
}

MessBoxLayout LayOutMessBox(
    int style, const QString& title, int labelWidth, int labelHeight, int captionWidth)
{
    MessBoxLayout l;
    const MessBoxStyle decoded = DecodeMessBoxStyle(style);

    l.LabelWidth = labelWidth;
    l.LabelHeight = labelHeight;
    // A label up to 255 high keeps the default heights. One of 390 puts the buttons at 735, the
    // outer height at 1665 and the frame height at 630.
    if (labelHeight > 255) {
        l.ButtonTop = labelHeight + 345;
        l.OuterHeight = l.ButtonTop + 930;
        l.FrameHeight = labelHeight + 240;
    }

    l.Captions = MessBoxCaptions(decoded.Buttons);
    for (size_t i = 0; i < 3; ++i)
        l.ButtonVisible[i] = !l.Captions[i].isEmpty();
    const int minimum = MinimumLabelWidth(decoded.Buttons);
    // For set 4 a label of 1800 is below the minimum of 2315, so the label is widened to 2315 and
    // the window becomes 2625 wide.
    if (labelWidth > minimum) {
        l.OuterWidth = labelWidth + SideMargins;
    } else {
        l.OuterWidth = minimum + SideMargins;
        l.LabelWidth = minimum;
    }

    l.Title = MessBoxTitle(style, title);
    l.CaptionWidth = captionWidth;
    // A long title widens only the window, not the label: with a caption width of 3000 that window
    // grows from 2625 to 3310.
    if (l.OuterWidth - SideMargins < captionWidth)
        l.OuterWidth = captionWidth + SideMargins;

    l.FrameWidth = l.OuterWidth;
    l.LineRight = l.FrameWidth;
    // Measured from the right edge, so this must follow the last change to OuterWidth. A hidden
    // button may get a negative position, which does not matter.
    l.ButtonLeft = { l.OuterWidth - 1305, l.OuterWidth - 2505, l.OuterWidth - 3705 };

    // A focus index naming a hidden or missing button leaves the focus on
    // the right-hand button.
    l.FocusIndex
        = decoded.Focus >= 1 && decoded.Focus <= 2 && l.ButtonVisible[static_cast<size_t>(decoded.Focus)]
        ? decoded.Focus
        : 0;
    return l;
}

MessBox::MessBox(const QString& text, int style, const QString& title, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("MessBox"));
    setFont(MessBoxFont());

    FrameMsg = new QWidget(this);
    FrameMsg->setObjectName(QStringLiteral("Frame_Msg"));
    FrameMsg->setAutoFillBackground(true);
    QPalette white = FrameMsg->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    FrameMsg->setPalette(white);

    LineMsg = new QWidget(FrameMsg);
    LineMsg->setObjectName(QStringLiteral("Line_Msg"));
    LineMsg->setAutoFillBackground(true);
    QPalette line = LineMsg->palette();
    line.setColor(QPalette::Window, palette().color(QPalette::Mid));
    LineMsg->setPalette(line);

    LabelMsg = new QLabel(FrameMsg);
    LabelMsg->setObjectName(QStringLiteral("Label_Msg"));
    // Plain text: a message built from a device reply or a file name must show
    // as it is, never as markup.
    LabelMsg->setTextFormat(Qt::PlainText);
    LabelMsg->setWordWrap(false);
    LabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelMsg->setText(NormaliseLineBreaks(text));

    const QSize labelPixels = LabelMsg->sizeHint();
    const QFontMetrics metrics(font());
    const int labelWidth = PixelsToTwipsX(labelPixels.width());
    // An empty message still gets the height of one line.
    const int labelHeight = PixelsToTwipsY(std::max(labelPixels.height(), metrics.height()));
    const QString windowTitle = MessBoxTitle(style, title);
    // Measured in capitals, which usually run wider than the title as shown and so leave some room
    // to spare.
    const int captionWidth = PixelsToTwipsX(metrics.horizontalAdvance(windowTitle.toUpper()));
    Geometry = LayOutMessBox(style, title, labelWidth, labelHeight, captionWidth);

    setWindowTitle(Geometry.Title);
    setFixedSize(TwipsToPixelsX(Geometry.ClientWidth()), TwipsToPixelsY(Geometry.ClientHeight()));
    FrameMsg->setGeometry(0, 0, TwipsToPixelsX(Geometry.FrameWidth), TwipsToPixelsY(Geometry.FrameHeight));
    LineMsg->setGeometry(0, 0, TwipsToPixelsX(Geometry.LineRight), 1);
    LabelMsg->setGeometry(TwipsToPixelsX(MessBoxLayout::LabelLeft), TwipsToPixelsY(MessBoxLayout::LabelTop),
        TwipsToPixelsX(Geometry.LabelWidth), TwipsToPixelsY(Geometry.LabelHeight));

    for (size_t i = 0; i < 3; ++i) {
        auto* button = new QPushButton(Geometry.Captions[i], this);
        button->setObjectName(QStringLiteral("Button%1").arg(i));
        // Keeps QDialog from choosing a default button of its own; Enter is handled by HandleKey
        // and goes to the focused button.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setGeometry(TwipsToPixelsX(Geometry.ButtonLeft[i]), TwipsToPixelsY(Geometry.ButtonTop),
            TwipsToPixelsX(MessBoxLayout::ButtonWidth), TwipsToPixelsY(MessBoxLayout::ButtonHeight));
        button->setVisible(Geometry.ButtonVisible[i]);
        // The filter sees keys before the button does. Otherwise QPushButton would act on the
        // arrow keys itself and MoveFocus would not run.
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, i] { Press(static_cast<int>(i)); });
        Buttons[i] = button;
    }
    setTabOrder(Buttons[0], Buttons[1]);
    setTabOrder(Buttons[1], Buttons[2]);
    Buttons[static_cast<size_t>(Geometry.FocusIndex)]->setFocus(Qt::OtherFocusReason);
}

// The answer is taken from ResultCode, not from what exec() returns.
int MessBox::Run()
{
    exec();
    // Not closed by a button (the application is going down): answer as the
    // right-hand button would, the safe choice of every set.
    if (ResultCode == 0)
        ResultCode = MessBoxButtonCode(Buttons[0]->text());
    return ResultCode;
}

void MessBox::Press(int index)
{
    // Hidden buttons cannot answer, even when Press is called directly with their index.
    if (index < 0 || index > 2 || !Geometry.ButtonVisible[static_cast<size_t>(index)])
        return;
    // Stored before done(), because closeEvent turns a close away while the code is 0.
    ResultCode = MessBoxButtonCode(Buttons[static_cast<size_t>(index)]->text());
    done(ResultCode);
}

void MessBox::reject()
{
    // Escape answers like Enter: it presses the focused button.
    PressFocused();
}

bool MessBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        for (QPushButton* button : Buttons) {
            // Keys that HandleKey does not use, such as Tab and Space, return false and reach the
            // button as usual.
            if (watched == button)
                return HandleKey(static_cast<QKeyEvent*>(event));
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Covers keys that arrive while no button has the focus.
void MessBox::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

bool MessBox::HandleKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        PressFocused();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        MoveFocus(+1); // index 2 is the left-hand button
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        MoveFocus(-1);
        return true;
    default:
        return false;
    }
}

// Gives -1 when the focus is on no visible button; callers then fall back to the layout's
// FocusIndex.
int MessBox::FocusedIndex() const
{
    const QWidget* focused = focusWidget();
    for (size_t i = 0; i < 3; ++i) {
        if (Buttons[i] == focused && Geometry.ButtonVisible[i])
            return static_cast<int>(i);
    }
    return -1;
}

void MessBox::PressFocused()
{
    const int index = FocusedIndex();
    Press(index >= 0 ? index : Geometry.FocusIndex);
}

void MessBox::MoveFocus(int step)
{
    int index = FocusedIndex();
    if (index < 0)
        index = Geometry.FocusIndex;
    // Wraps round and skips hidden buttons. With two buttons, a step of -1 from 0 tries 2, which
    // is hidden, and then stops at 1. Adding 3 keeps the remainder from going negative, and the
    // third try returns to the start, so a single button keeps the focus.
    for (int tries = 0; tries < 3; ++tries) {
        index = (index + step + 3) % 3;
        if (Geometry.ButtonVisible[static_cast<size_t>(index)]) {
            Buttons[static_cast<size_t>(index)]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void MessBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Sets the focus again each time the box is shown, so the style's button has it whatever
    // happened during showing.
    Buttons[static_cast<size_t>(Geometry.FocusIndex)]->setFocus(Qt::ActiveWindowFocusReason);
}

void MessBox::closeEvent(QCloseEvent* event)
{
    // No close box: only a button answers the message.
    if (ResultCode == 0)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Blocks until the box is answered and returns the code from MessBoxButtonCode. It creates
// widgets, so it must run on the GUI thread.
int ShowMessBox(QWidget* owner, const QString& text, int style, const QString& title)
{
    MessBox box(text, style, title, owner);
    return box.Run();
}
