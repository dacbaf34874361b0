/*
 * Holds the stateless rules for what the console shows, matches and sends. Answers become labelled
 * lines for the incoming box, outgoing text is tested for queries and given line ends, and typed
 * text is looked up in the message list. Qt keys are first turned into Windows codes, and the test
 * for keys that start no matching works on those codes. Nothing is kept between calls, so each
 * result depends on the arguments alone.
 */
#include "tools/console/ConsoleText.h"

#include <Qt>
#include <cmath>

namespace ConsoleText {

QString AddressLabel(int address)
{
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
}

int IncomingNeeded(int length)
{
    // Halves round to the even neighbour, as the estimate always has.
    const int lines = static_cast<int>(std::nearbyint(length / double(LineChars)));
    // The extra line makes up for a quotient rounded down. 60 characters give 1.2, so 1 line, and
    // 60 + 6 * 2 = 72, which is what IncomingBlock builds for a two-digit address: 56 for the full
    // line and 16 for the rest.
    return length + 6 * (lines + 1);
}

QString IncomingBlock(const QString& message, int address)
{
    const QString label = AddressLabel(address) + QStringLiteral(": ");
    QString block;
    // An empty message never enters the loop and gives an empty block without a label.
    for (qsizetype start = 0; start < message.size(); start += LineChars) {
        const QString line = label + message.mid(start, LineChars) + QStringLiteral("\r\n");
        block += line;
        // A line shorter than label, 50 characters and CR LF was the last one. A message of
        // exactly 100 characters has no short line and ends by the loop condition.
        if (line.size() < label.size() + LineChars + 2)
            break;
    }
    return block;
}

QString ByteCountText(int length)
{
    return QLatin1Char(' ') + QString::number(length) + QLatin1Char(' ');
}

bool IsQuery(const QString& text)
{
    return text.contains(QLatin1Char('?'));
}

QString RemoveDoubleQuery(const QString& text)
{
    const qsizetype at = text.indexOf(QStringLiteral("??"));
    if (at < 0)
        return text;
    return text.left(at) + text.mid(at + 2);
}

QString WithLineEnds(const QString& text, bool addCr, bool addLf)
{
    QString result = text;
    if (addCr)
        result += QLatin1Char('\r');
    if (addLf)
        result += QLatin1Char('\n');
    return result;
}

QString HelpText(const QString& existing)
{
    // "" stands for an empty line.
    static const char* const lines[] = {
        "",
        "*** Bustalk Help ***",
        "",
        "*With this program you can communicate manually with",
        " devices on the GPIB bus in a simple way. Click on",
        " an address button to select a device. Type your",
        " message in the Outgoing Message box or select from",
        " the drop down list. Click on Send or hit <Enter> to",
        " send the message.",
        "",
        "*Outgoing message: Each new sent message is stored in",
        " the drop down list of the Outgoing Message box. This",
        " list can be saved to either startup.gmg which is",
        " automatically loaded at program start and is located",
        " in the AppData folder or to an alternate file which",
        " can be loaded manually. Nothing is automatically",
        " saved. Use the Message Lists menu to save. The *.gmg",
        " files can be edited with a text editor like Notepad.",
        "",
        "*Query: If the message ends with either one or two",
        " question marks a response from the selected device",
        " is expected. With one question mark the message is",
        " sent as typed and with two it is sent without any",
        " question marks at all. The response is displayed in",
        " the Incoming Message box.",
        "",
        "*Files: Data can be sent between a device and a file",
        " in either direction. Use File menu to select.",
        "",
        "*Syntax checking: Double click on a selected address",
        " button to enable or select from the File menu.",
        " Active Syntax Checking is indicated by blue text in",
        " the Address button.",
        "",
        "*** End Help *** Click Clear to continue ***",
    };
    QString text;
    for (const char* line : lines)
        text += QLatin1String(line) + QStringLiteral("\r\n");
    // A blank line separates the help from the text below it, unless that text already starts with
    // a CR, as an earlier help block does.
    if (!existing.startsWith(QLatin1Char('\r')))
        text += QStringLiteral("\r\n");
    return text;
}

int FindCompletion(const QStringList& entries, const QString& typed)
{
    if (typed.isEmpty())
        return -1;
    const QString wanted = typed.toUpper();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // List order decides between several matches: the earliest entry wins, not the shortest.
        if (entries[i].toUpper().startsWith(wanted))
            return static_cast<int>(i);
    }
    return -1;
}

int FindEntryIgnoringCase(const QStringList& entries, const QString& text)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int VirtualKey(int qtKey)
{
    // For letters and digits Qt's key values equal the Windows codes, for example 65 for A.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    // The function keys are consecutive in both numberings, so F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F16)
        return 112 + (qtKey - Qt::Key_F1);
    struct Pair {
        int Qt;
        int Vk;
    };
    // Several Qt keys may share one code: Return and Enter both give 13, so a rule written for 13
    // covers both.
    static const Pair pairs[] = {
        { Qt::Key_Backspace, 8 },
        { Qt::Key_Tab, 9 },
        { Qt::Key_Backtab, 9 },
        { Qt::Key_Clear, 12 },
        { Qt::Key_Return, 13 },
        { Qt::Key_Enter, 13 },
        { Qt::Key_Shift, 16 },
        { Qt::Key_Control, 17 },
        { Qt::Key_Alt, 18 },
        { Qt::Key_Pause, 19 },
        { Qt::Key_CapsLock, 20 },
        { Qt::Key_Escape, 27 },
        { Qt::Key_Space, 32 },
        { Qt::Key_PageUp, 33 },
        { Qt::Key_PageDown, 34 },
        { Qt::Key_End, 35 },
        { Qt::Key_Home, 36 },
        { Qt::Key_Left, 37 },
        { Qt::Key_Up, 38 },
        { Qt::Key_Right, 39 },
        { Qt::Key_Down, 40 },
        { Qt::Key_Select, 41 },
        { Qt::Key_Print, 42 },
        { Qt::Key_Execute, 43 },
        { Qt::Key_SysReq, 44 },
        { Qt::Key_Insert, 45 },
        { Qt::Key_Delete, 46 },
        { Qt::Key_Help, 47 },
        { Qt::Key_NumLock, 144 },
        { Qt::Key_Asterisk, 106 },
        { Qt::Key_Question, 191 },
        { Qt::Key_Colon, 186 },
        { Qt::Key_Semicolon, 186 },
        { Qt::Key_Comma, 188 },
        { Qt::Key_Minus, 189 },
        { Qt::Key_Period, 190 },
        { Qt::Key_Slash, 191 },
    };
    for (const Pair& pair : pairs) {
        if (pair.Qt == qtKey)
            return pair.Vk;
    }
    return 0;
}

bool IsPassiveKey(int vk)
{
    // Down (40) falls between the ranges, and KeyRelease deals with it before asking here. Space
    // (32) is passive, while 0, a key without a code, is not.
    return vk == 8 || vk == 9 || vk == 12 || vk == 13 || (vk >= 16 && vk <= 20) || (vk >= 32 && vk <= 39)
        || (vk >= 41 && vk <= 47) || (vk >= 112 && vk <= 127) || vk == 144;
}

QString CleanIdAnswer(const QString& buffer)
{
    QString answer = buffer.trimmed();
    // Line ends inside the answer vanish without a blank in their place: "A", CR, LF, "B" becomes
    // "AB".
    answer.remove(QLatin1Char('\n'));
    answer.remove(QLatin1Char('\r'));
    return answer.trimmed();
}

QString StatusByteText(uint8_t status)
{
    // The IEEE 488.2 names; the other bits belong to the device.
    static const char* const names[8] = { "bit0", "bit1", "bit2", "bit3", "MAV", "ESB", "RQS", "bit7" };
    QStringList set;
    // The highest bit is named first, so 0x90 reads "bit7 MAV".
    for (int bit = 7; bit >= 0; --bit) {
        if (status & (1 << bit))
            set << QLatin1String(names[bit]);
    }
    return QStringLiteral("status byte %1 (0x%2): %3")
        .arg(status)
        .arg(status, 2, 16, QLatin1Char('0'))
        .arg(set.isEmpty() ? QStringLiteral("none") : set.join(QLatin1Char(' ')));
}

} // namespace ConsoleText
