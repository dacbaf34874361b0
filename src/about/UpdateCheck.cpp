/*
 * Loads the update settings, reads the downloaded version list and tells the operator whether a
 * newer version exists. CheckForUpdate drives the sequence: download through a hook, split the
 * bytes into fields, pick and judge the program's entry, show the message and perhaps open the
 * home page. Parsing, comparison and message choice are separate functions without file or network
 * access. Each stage that fails becomes an outcome with its own message, so the operator gets an
 * answer in those cases too.
 */
#include "about/UpdateCheck.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString SettingsGroup = QStringLiteral("Settings");
const QString GotoHomePage = QStringLiteral("\n\nGoto the Program Homepage for info ?");

// Trimming comes before the test, so a value of blanks alone also counts as empty and takes the
// fallback.
QString SettingOrDefault(QSettings& store, const QString& key, const QString& fallback)
{
    const QString value = store.value(key).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

UpdateSettings DefaultUpdateSettings()
{
    return { QStringLiteral("https://veriscope.example.org/versions.txt"),
        QStringLiteral("https://veriscope.example.org/"), QStringLiteral("support@veriscope.example.org") };
}

UpdateSettings LoadUpdateSettings(QSettings& store)
{
    const UpdateSettings defaults = DefaultUpdateSettings();
    // The group must be closed again below, or the caller's store would go on resolving its keys
    // under "Settings".
    store.beginGroup(SettingsGroup);
    UpdateSettings settings {
        SettingOrDefault(store, QStringLiteral("VersionListUrl"), defaults.VersionListUrl),
        SettingOrDefault(store, QStringLiteral("HomePageUrl"), defaults.HomePageUrl),
        SettingOrDefault(store, QStringLiteral("ContactAddress"), defaults.ContactAddress),
    };
    store.endGroup();
    return settings;
}

UpdateSettings LoadUpdateSettings()
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
        QStringLiteral("Veriscope PV"));
    return LoadUpdateSettings(store);
}

// Expects a root without a trailing slash and only forms the path; CheckForUpdate creates the
// folder.
QString UpdateTempFolder(const QString& appDataRoot)
{
    return appDataRoot + QStringLiteral("/vbTemp");
}

// Makes one pass over the text, one field per turn of the outer loop. The input "A, b" x,c with
// the quotes around A, b gives two fields: A, b and c. An empty line gives an empty field, while a
// comma at the very end adds none.
QStringList ReadInputFields(const QByteArray& bytes)
{
    // Latin-1 maps each byte to one character, so no byte sequence can fail to decode.
    const QString text = QString::fromLatin1(bytes);
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && IsBlank(text[i]))
            ++i;
        QString field;
        if (i < n && text[i] == QLatin1Char('"')) {
            // A quoted field keeps its inner blanks and may run over line ends. Without a closing
            // quote it takes the rest of the text; the index then passes n, which the i < n tests
            // allow for.
            ++i;
            while (i < n && text[i] != QLatin1Char('"'))
                field += text[i++];
            ++i; // the closing quote; what follows up to the delimiter is dropped
            while (i < n && text[i] != QLatin1Char(',') && !IsLineEnd(text[i]))
                ++i;
        } else {
            while (i < n && text[i] != QLatin1Char(',') && !IsLineEnd(text[i]))
                field += text[i++];
            while (!field.isEmpty() && IsBlank(field.back()))
                field.chop(1);
        }
        fields << field;
        // A carriage return and the line feed after it are taken together, so a CR LF line end
        // closes one field and doesn't add an empty one.
        if (i < n && text[i] == QLatin1Char('\r'))
            ++i;
        if (i < n && (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('\n')))
            ++i;
    }
    return fields;
}

// Blanks and line ends are removed everywhere, not just in front, so "1 2.5" reads as 12.5. The
// scan then finds the longest numeric prefix and converts only that, so "2.6 beta" gives 2.6.
double DecimalValue(const QString& text)
{
    QString s;
    for (QChar c : text) {
        if (!IsBlank(c) && !IsLineEnd(c))
            s += c;
    }
    qsizetype i = 0;
    const qsizetype n = s.size();
    const auto digit = [&](qsizetype k) { return k < n && s[k].isDigit() && s[k].unicode() < 128; };
    qsizetype end = 0;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    bool any = false;
    while (digit(i)) {
        ++i;
        any = true;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (digit(i)) {
            ++i;
            any = true;
        }
    }
    // A sign or a point without a digit, as in "-" or ".", is no number.
    if (!any)
        return 0.0;
    end = i;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        // The exponent counts only with at least one digit. For "1.5e" the end stays behind the 5
        // and the result is 1.5.
        if (digit(j)) {
            while (digit(j))
                ++j;
            end = j;
        }
    }
    bool ok = false;
    const double value = s.left(end).toDouble(&ok);
    // An overflowing number such as "1e999" makes the conversion fail and also gives 0.
    return ok ? value : 0.0;
}

UpdateDecision DecideUpdate(const QStringList& fields, const QString& title, const QString& versionText)
{
    // Points into the caller's list, so no copy of the field is made; the list must stay unchanged
    // while entry is in use.
    const QString* entry = nullptr;
    for (const QString& field : fields) {
        if (field.contains(title, Qt::CaseInsensitive)) {
            entry = &field;
            break;
        }
    }
    // The equality test matters for a title that itself holds a colon; otherwise the text after
    // that colon would be taken for a version.
    if (!entry || entry->compare(title, Qt::CaseInsensitive) == 0)
        return { UpdateOutcome::NoData, {} };
    const qsizetype colon = entry->indexOf(QLatin1Char(':'));
    if (colon < 0 || colon == entry->size() - 1)
        return { UpdateOutcome::NoData, {} };
    const QString latest = entry->mid(colon + 1);
    // With the field "Prog: 2.6", the title "Prog" and the version "2.5", latest is " 2.6" and 2.6
    // > 2.5 gives Newer. Equal numbers give Latest. The text is returned untrimmed, just as the
    // message will show it.
    if (DecimalValue(latest) > DecimalValue(versionText))
        return { UpdateOutcome::Newer, latest };
    return { UpdateOutcome::Latest, latest };
}

UpdateMessage UpdateMessageFor(const UpdateDecision& decision, const QString& versionText)
{
    const QString title = QStringLiteral("Current Version: ") + versionText;
    // Style 4 marks the messages that ask a question, and CheckForUpdate tests for that number
    // before it opens the home page. Change both together.
    switch (decision.Outcome) {
    case UpdateOutcome::DownloadFailed:
        return { QStringLiteral("Web Datafile not found.") + GotoHomePage, 4, title };
    case UpdateOutcome::FileMissing:
        return { QStringLiteral("Downloaded Datafile not foud.") + GotoHomePage, 4, title };
    case UpdateOutcome::NoData:
        return { QStringLiteral("Data for this program not found.") + GotoHomePage, 4, title };
    case UpdateOutcome::Newer:
        return { QStringLiteral("A newer version  ( ") + decision.Latest + QStringLiteral(" )  is available.")
                + GotoHomePage,
            4, title };
    case UpdateOutcome::Latest:
        break;
    }
    return { QStringLiteral("This is the latest version."), 0, title };
}

QUrl SafeWebUrl(const QString& text)
{
    // Strict mode refuses malformed text instead of repairing it. An address without a scheme, or
    // one like "https:page" without a host, also comes back as an empty URL, which callers test
    // with isEmpty().
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

UpdateOutcome CheckForUpdate(Context& ctx, const UpdateCheckRequest& request, const UpdateCheckHooks& hooks)
{
    const QString folder = UpdateTempFolder(request.AppDataRoot);
    QDir().mkpath(folder);
    const QString localFile = folder + QStringLiteral("/versions.txt");

    UpdateDecision decision;
    const QUrl listUrl = SafeWebUrl(request.Settings.VersionListUrl);
    // The tests run from left to right, so the hook is called only when the list address is usable
    // and a hook is set.
    if (listUrl.isEmpty() || !hooks.Download || !hooks.Download(listUrl, localFile)) {
        decision.Outcome = UpdateOutcome::DownloadFailed;
    } else if (!QFileInfo::exists(localFile)) {
        decision.Outcome = UpdateOutcome::FileMissing;
    } else {
        // Only this file is opened and closed here; the program's other open
        // files (the log) are not touched.
        QFile file(localFile);
        // Stays empty when the file can't be opened; that gives no fields and so ends as NoData.
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.read(MaxVersionListBytes);
        file.close();
        decision = DecideUpdate(ReadInputFields(content), request.Title, request.VersionText);
    }

    const UpdateMessage message = UpdateMessageFor(decision, request.VersionText);
    const int answer = ShowMessage(ctx, message.Text, message.Style, message.Title);
    // The style is tested too, because the plain "latest version" notice asks nothing and its
    // answer must not open a page.
    if (message.Style == 4 && answer != ButtonNo) {
        const QUrl home = SafeWebUrl(request.Settings.HomePageUrl);
        if (!home.isEmpty() && hooks.OpenUrl)
            hooks.OpenUrl(home);
    }
    return decision.Outcome;
}
