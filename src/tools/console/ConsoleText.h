#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The console's text rules: the incoming box, the query rule, the line-end
// options, the help text, the list matching and the keys that never match.

namespace ConsoleText {

// The line feed the console's texts are joined with.
inline const QString LineFeed = QStringLiteral("\n");

// The incoming box holds at most this many characters.
constexpr int IncomingLimit = 32768;
// Characters of a message per line of the incoming box.
constexpr int LineChars = 50;

// The address as two decimal digits, padded with "0" (5 gives "05").
QString AddressLabel(int address);
// The room a message of `length` characters is estimated to take: per line
// of 50 characters a label of four and a line end of two.
int IncomingNeeded(int length);
// One message as lines "05: " + at most 50 characters + CR LF.
QString IncomingBlock(const QString& message, int address);
// The byte count as shown: one blank, the number, one blank.
QString ByteCountText(int length);

// The outgoing text is a query when it contains "?".
bool IsQuery(const QString& text);
// The text with its first "??" removed.
QString RemoveDoubleQuery(const QString& text);
// The text with CR and then LF appended as the options ask.
QString WithLineEnds(const QString& text, bool addCr, bool addLf);

// The help block put in front of the incoming box's `existing` text.
QString HelpText(const QString& existing);

// The first entry whose upper-case form begins with the upper-case `typed`
// text; -1 when none does or `typed` is empty.
int FindCompletion(const QStringList& entries, const QString& typed);
// The first entry equal to `text` without regard to letter case; -1 if none.
int FindEntryIgnoringCase(const QStringList& entries, const QString& text);

// Windows virtual-key code of a Qt key, the codes the console's key rules
// are written in; 0 for keys without one.
int VirtualKey(int qtKey);
// Keys whose release never starts the matching (editing, navigation,
// modifiers, function keys).
bool IsPassiveKey(int virtualKey);
constexpr int KeyDown = 40;
constexpr int KeyEnter = 13;
constexpr int KeyTab = 9;

// An identification answer read into a buffer of spaces: trimmed, then
// every CR and LF removed, then trimmed again.
QString CleanIdAnswer(const QString& buffer);

// A serial-poll status byte with its named bits, e.g.
// "status byte 80 (0x50): RQS MAV".
QString StatusByteText(uint8_t status);

} // namespace ConsoleText
