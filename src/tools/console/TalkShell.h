#pragma once

#include <QString>

struct Context;
class QTextStream;

// The console without a window, for a terminal or a script: it lists the
// listeners with their identification (or selects `address`), then reads
// lines. A line with "?" is a query whose answer is printed with the
// address prefix, any other line a command; ":addr N", ":idall", ":poll"
// and ":quit" steer it. Messages of the bus layer go to the context's
// operator. Returns the exit code: 0, or 2 when the bus has no listener or
// the address is not one.
int RunTalkShell(Context& ctx, int address, QTextStream& in, QTextStream& out, QTextStream& err);

// -1 for "no address given".
constexpr int TalkNoAddress = -1;
