/*
 * Runs a ManualConsole from text streams instead of a window. After the bus is set up and found to
 * have listeners, lines are read until ":quit" or the end of input; each one steers the shell or
 * goes to the selected device. Answers collect in one list through the console's callback and are
 * printed as soon as the call returns, so the runner must finish the bus work within that call.
 */
#include "tools/console/TalkShell.h"

#include "core/Context.h"
#include "gpib/GpibDevice.h"
#include "tools/console/ConsoleBus.h"
#include "tools/console/ConsoleRunner.h"
#include "tools/console/ConsoleText.h"
#include "tools/console/ManualConsole.h"

#include <QStringList>
#include <QTextStream>
#include <algorithm>

namespace {

constexpr int TalkError = 2;

// The list is taken by value, so reversing it and turning CR LF into LF leave the caller's blocks
// alone.
void PrintBlocks(QTextStream& out, QStringList blocks, bool listenerOrder)
{
    // "Id All" answers come last listener first, for a box that shows the
    // newest on top; a terminal reads top-down.
    if (listenerOrder)
        std::reverse(blocks.begin(), blocks.end());
    for (QString block : blocks)
        out << block.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.flush();
}

// The listener index (1..n) of `address`; 0 when it is not a listener.
int ListenerIndex(const Context& ctx, int address)
{
    // Slot 0 holds the count and entries start at 1, which frees 0 to mean "not found".
    for (int i = 1; i <= ctx.State.ListenerList[0]; ++i) {
        if (ctx.State.ListenerList[i] == address)
            return i;
    }
    return 0;
}

} // namespace

int RunTalkShell(Context& ctx, int address, QTextStream& in, QTextStream& out, QTextStream& err)
{
    GpibInitBus(ctx, 0);
    if (ctx.State.ListenerList[0] == 0) {
        err << "veriscope-talk: no listeners on the bus\n";
        err.flush();
        return TalkError;
    }

    ImmediateRunner runner;
    ManualConsole console(ctx, runner, nullptr);
    QStringList blocks;
    console.OnIncomingBlock = [&blocks](const QString& block) { blocks << block; };
    console.Load(QString());
    console.ClickOption(ConsoleOption::Id, true);
    console.ClickOption(ConsoleOption::Idn, true);
    // Each answer stands alone: the box never fills up.
    console.ClickAutoClear();

    auto select = [&](int wanted) {
        const int index = ListenerIndex(ctx, wanted);
        if (index == 0) {
            err << "veriscope-talk: no listener at address " << wanted << '\n';
            err.flush();
            return false;
        }
        // Buttons count from 0 and listeners from 1: the device in slot 2 is button 1.
        console.ClickAddress(index - 1);
        return true;
    };
    auto identifyAll = [&] {
        blocks.clear();
        console.IdAll();
        PrintBlocks(out, blocks, true);
    };

    // A bad starting address ends the run with code 2; a bad ":addr" later is only reported and
    // the loop goes on.
    if (address != TalkNoAddress) {
        if (!select(address))
            return TalkError;
    } else {
        identifyAll();
    }

    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        if (line == QLatin1String(":quit"))
            break;
        if (line == QLatin1String(":idall")) {
            identifyAll();
        } else if (line.startsWith(QLatin1String(":addr"))) {
            bool ok = false;
            // The blank is optional: ":addr 7" and ":addr7" both give 7, while ":address 1" leaves
            // "ess 1" and is refused.
            const int wanted = line.mid(5).trimmed().toInt(&ok);
            if (!ok)
                err << "veriscope-talk: :addr needs an address, e.g. :addr 1\n";
            else
                select(wanted);
        } else if (line.startsWith(QLatin1Char(':')) && line != QLatin1String(":poll")) {
            // ":poll" is let past this test so that it meets the check for a selected device
            // below.
            err << "veriscope-talk: unknown command " << line << " (:addr N, :idall, :poll, :quit)\n";
        } else if (ctx.State.SelectedListener == 0) {
            err << "veriscope-talk: no device selected; choose one with :addr N\n";
        } else if (line == QLatin1String(":poll")) {
            const int status = ConsoleSerialPoll(ctx);
            // A negative status prints nothing; 0 is a valid status byte and is shown.
            if (status >= 0)
                out << ConsoleText::AddressLabel(ctx.State.SelectedAddress) << ": "
                    << ConsoleText::StatusByteText(static_cast<uint8_t>(status)) << '\n';
        } else {
            // Emptied first, so only the answers to this line are printed.
            blocks.clear();
            console.TypeText(line);
            console.Send();
            PrintBlocks(out, blocks, false);
        }
        // Flushed each round, so a script on a pipe gets its answer before it sends the next line.
        out.flush();
        err.flush();
    }
    return 0;
}
