/*
 * Collects the details the About boxes show, opens the boxes and builds their texts and mail
 * links. MakeAboutInfo puts the title, the version and release texts from the context and the
 * update settings into one AboutInfo, which a caller passes to one of the three Show functions.
 * Each of those runs its dialog modally and returns once it is closed. The remaining functions
 * keep no state between calls and work from their arguments or fixed text alone.
 */
#include "about/About.h"

#include "about/btAboutForm.h"
#include "about/errAboutForm.h"
#include "about/frmAbout.h"
#include "core/Context.h"

#include <QRegularExpression>

AboutInfo MakeAboutInfo(const Context& ctx, const QString& programTitle)
{
    AboutInfo info;
    info.ProgramTitle = programTitle;
    info.VersionText = ctx.State.VersionText;
    info.ReleaseText = ctx.State.ReleaseText;
    info.Settings = LoadUpdateSettings();
    return info;
}

void ShowProgramAbout(Context& ctx, QWidget* parent, const AboutInfo& info)
{
    frmAbout box(ctx, info, parent);
    box.exec();
}

void ShowBustalkAbout(Context& ctx, QWidget* parent, const AboutInfo& info)
{
    btAboutForm box(ctx, info, parent);
    box.exec();
}

void ShowErrorLogAbout(Context& ctx, QWidget* parent, const AboutInfo& info)
{
    errAboutForm box(ctx, info, parent);
    box.exec();
}

// Returns an empty QUrl when the address does not match, so callers must check the result before
// opening it.
QUrl MailtoUrl(const QString& address, const QString& subject)
{
    // One plain address: nothing that starts a query, adds a recipient or
    // another header.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    // Trimming comes first because the pattern allows no spaces, and because its $ would also
    // match just before a final newline.
    const QString trimmed = address.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return {};
    // Percent-encoding turns "A & B" into "A%20%26%20B", so an ampersand in the subject cannot
    // begin another header field. The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    // StrictMode makes QUrl reject malformed text instead of repairing it.
    return QUrl(QStringLiteral("mailto:") + trimmed + QStringLiteral("?subject=")
            + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
        QUrl::StrictMode);
}

QString AboutVersionDateText(const QString& versionText, const QString& releaseText)
{
    return QStringLiteral("Version: ") + versionText + QStringLiteral(",   Date: ") + releaseText;
}

QString AboutDescriptionText()
{
    static const char* const lines[] = {
        "This program runs a Performance Verification of any scope of the",
        "TDS500, TDS600 and TDS700 Series with exception of TDS 694C",
        "and TDS 794D. All steps are at least according to the procedures of",
        "the appropriate Service Manual and some are enhanced to do more.",
        "The limits are calculated from the Specs so in some cases they may",
        "differ from the procedure of the manual due to error in the manual.",
        "",
        "The PC must have a GPIB board (linux-gpib or NI-488.2) or an",
        "adapter, and the scope must be connected to GPIB.",
        "",
        "Supported GPIB instruments in semi automated are:",
        "Tek SG5030 or R&S SME03",
        "FLUKE 5100 series",
        "",
        "If any of the supported test instruments isn't available the user will",
        "be prompted for each setting.",
        "",
        "Minimum requirements are:",
        "DC Calibrator (PG506 or CG5xxx are no good)",
        "Levelled Sinewave generator at least matching the bandwidth of",
        "   the scope under test.",
        "Time Mark generator.",
        "",
        "Other features are:",
        "Generating result data files with PASS or FAIL",
        "Manually communicating with GPIB devices",
        "Errscope Viewer",
    };
    QString text;
    // Every line gets a newline, the last one included, and an empty entry becomes a blank line
    // between paragraphs. fromLatin1 suits the table only while its text stays within Latin-1.
    for (const char* line : lines)
        text += QString::fromLatin1(line) + QLatin1Char('\n');
    return text;
}
