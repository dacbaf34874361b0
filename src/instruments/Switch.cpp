/*
 * Turns the names in a signal path into relay closures on two SI 5020 units. The names are looked
 * up in SwitchConfig, a text of "NAME:codes;" entries that CheckSwitchConfig filters at start-up.
 * RouteSignal collects the relays of the whole path before it sends anything, so one unknown name
 * leaves both units as they were. AreRelayCodes sets the form of the codes for both, and the
 * splitting into pairs relies on it.
 */
#include "instruments/Switch.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "gpib/GpibDevice.h"

#include <QStringList>

namespace {

// The relays to close on one unit, in the order they were named.
struct RelayList {
    QStringList Codes;

    void Add(const QString& code)
    {
        // Two names in a path may share a relay; it is then listed once.
        if (!Codes.contains(code))
            Codes.append(code);
    }

    // "INIT", then ";CLOSE A1,B3," when there is anything to close.
    QString Command() const
    {
        // INIT comes first so that the new list replaces the previous route instead of adding to
        // it. It is sent even with no relays to close, which clears a unit the new path does not
        // use.
        QString command = QStringLiteral("INIT");
        if (!Codes.isEmpty()) {
            command += QStringLiteral(";CLOSE ");
            for (const QString& code : Codes)
                command += code + QStringLiteral(",");
        }
        return command;
    }
};

void ResetUnit(Context& ctx, int16_t device)
{
    // With this test ResetSwitch can name both units even when one is absent.
    if (device == 0)
        return;
    GpibSend(ctx, device, QStringLiteral("INIT"));
    GpibGoToLocal(ctx, device);
}

void ReportUnsupported(Context& ctx, const QString& name)
{
    ShowMessage(ctx, QStringLiteral("SI 5020 Unsupported command: ") + name, StyleCritical,
        QStringLiteral("Command Error"));
}

} // namespace

void RouteSignal(Context& ctx, const QString& path)
{
    const ProgramState& s = ctx.State;
    if (s.SwitchDevice == 0)
        return;
    if (path.isEmpty()) {
        ResetSwitch(ctx);
        return;
    }

    QString rest = path;
    // The closing comma ends the last name like the others, so the loop stops when no comma is
    // left.
    if (!rest.endsWith(QLatin1Char(',')))
        rest += QLatin1Char(',');
    // Only the request is raised to upper case, not the configuration, so an entry with a
    // lower-case name is not found.
    rest = rest.toUpper();

    // Names are looked up with their delimiters and in exact letter case, so
    // "CH1" never matches a "ch1" line nor the tail of another name.
    const QString config = QStringLiteral(";") + s.SwitchConfig;
    RelayList first;
    RelayList second;

    for (;;) {
        // Declared inside the loop, so "-" counts for one name: with "CH1:A1B2;", the path
        // "-CH1,CH2" closes A1 but not B2, and all relays of CH2.
        bool firstRelayOnly = false;
        if (rest.startsWith(QLatin1Char('-'))) {
            rest.remove(0, 1);
            firstRelayOnly = true;
        }
        const int comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        const QString name = rest.left(comma);
        rest = rest.mid(comma + 1);

        const QString key = QStringLiteral(";") + name + QStringLiteral(":");
        const int at = config.indexOf(key);
        if (at < 0) {
            ReportUnsupported(ctx, name);
            return;
        }
        const int start = at + key.size();
        int stop = config.indexOf(QLatin1Char(';'), start);
        if (stop < 0)
            stop = config.size();
        const QString relays = config.mid(start, stop - start);

        // A stray character would close a relay nobody asked for (or make
        // the unit refuse the whole list), so the name is refused instead.
        if (!AreRelayCodes(relays)) {
            ReportUnsupported(ctx, name);
            return;
        }
        // Each unit knows only banks A and B, so C and D are renamed for the second one: "A1C3D4"
        // closes A1 on the first unit, A3 and B4 on the second.
        for (int i = 0; i < relays.size(); i += 2) {
            const QChar bank = relays.at(i);
            const QChar relay = relays.at(i + 1);
            if (bank == QLatin1Char('A') || bank == QLatin1Char('B'))
                first.Add(QString(bank) + relay);
            else if (bank == QLatin1Char('C'))
                second.Add(QStringLiteral("A") + relay);
            else
                second.Add(QStringLiteral("B") + relay);
            if (firstRelayOnly)
                break;
        }
    }

    GpibSend(ctx, s.SwitchDevice, first.Command());
    GpibSend(ctx, s.SwitchDevice2, second.Command());
    Delay(ctx, 1.0f);
}

void ResetSwitch(Context& ctx)
{
    ResetUnit(ctx, ctx.State.SwitchDevice);
    ResetUnit(ctx, ctx.State.SwitchDevice2);
}

bool AreRelayCodes(const QString& relays)
{
    // The even length is what makes the access to i + 1 valid, here and in RouteSignal.
    if (relays.isEmpty() || relays.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < relays.size(); i += 2) {
        const char16_t bank = relays.at(i).unicode();
        const char16_t relay = relays.at(i + 1).unicode();
        // Blanks and lower-case letters fail as well: "A1 B2" has an odd length, and "a1" is
        // outside the banks.
        if (bank < u'A' || bank > u'D' || relay < u'0' || relay > u'9')
            return false;
    }
    return true;
}

QString CheckSwitchConfig(Context& ctx, const QString& config)
{
    QString kept;
    for (const QString& entry : config.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // A bad entry costs only itself: "CH1:A1;CH2:E5;" reports CH2 and keeps "CH1:A1;". Without
        // a colon there is no name to cut out, so the whole entry is shown.
        if (colon < 0 || !AreRelayCodes(entry.mid(colon + 1))) {
            ReportUnsupported(ctx, colon < 0 ? entry : entry.left(colon));
            continue;
        }
        kept += entry + QLatin1Char(';');
    }
    return kept;
}
