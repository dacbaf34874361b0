#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QSettings;
struct Context;

// Where the update check looks and whom the about box names. Kept in the
// main window's settings (group "Settings"), so a site can point them at
// its own mirror.
struct UpdateSettings {
    QString VersionListUrl;
    QString HomePageUrl;
    QString ContactAddress;
};

UpdateSettings DefaultUpdateSettings();
// Reads the keys "VersionListUrl", "HomePageUrl" and "ContactAddress" of the
// group "Settings"; missing or empty keys take the defaults.
UpdateSettings LoadUpdateSettings(QSettings& store);
// The same from the per-user store of "Veriscope PV".
UpdateSettings LoadUpdateSettings();

// The folder the version list is downloaded to: root + "/vbTemp".
QString UpdateTempFolder(const QString& appDataRoot);

// A version list is a few lines; anything longer is not one.
inline constexpr qint64 MaxVersionListBytes = 64 * 1024;

// The fields of a text as a comma-delimited input statement reads them: a
// comma or a line end ends a field, blanks around an unquoted field are
// dropped, a field in double quotes may hold commas.
QStringList ReadInputFields(const QByteArray& text);

// The numeric value of a text: blanks skipped, the leading decimal number,
// 0 when there is none.
double DecimalValue(const QString& text);

enum class UpdateOutcome {
    DownloadFailed, // the list could not be fetched
    FileMissing, // fetched, but the local copy is not there
    NoData, // no usable entry for this program
    Newer, // the list names a higher version
    Latest, // this is the latest version
};

struct UpdateDecision {
    UpdateOutcome Outcome = UpdateOutcome::NoData;
    QString Latest; // the text after the entry's first ":"
};

// Finds the first field holding the title (any case) and judges it. The
// entry is usable when it holds a ":" that is not its last character; a
// field equal to the title, or holding it without a colon, is no data.
UpdateDecision DecideUpdate(const QStringList& fields, const QString& title, const QString& versionText);

// The message for an outcome: text, style and title (T = "Current
// Version: " + version). Yes/No (4) asks to open the home page.
struct UpdateMessage {
    QString Text;
    int Style = 0;
    QString Title;
};
UpdateMessage UpdateMessageFor(const UpdateDecision& decision, const QString& versionText);

struct UpdateCheckRequest {
    QString Title; // the program title the list is searched for
    QString VersionText; // this program's version
    UpdateSettings Settings;
    QString AppDataRoot; // the user's application-data folder
};

struct UpdateCheckHooks {
    // Fetches the URL into the file; false on any failure. Never runs what
    // it fetched.
    std::function<bool(const QUrl& from, const QString& toFile)> Download;
    // The shell's open; a failure shows nothing.
    std::function<void(const QUrl& url)> OpenUrl;
};

// The whole check: download, read, decide, tell the operator and, when the
// answer is not No, open the home page. Returns the outcome.
UpdateOutcome CheckForUpdate(Context& ctx, const UpdateCheckRequest& request, const UpdateCheckHooks& hooks);

// The home page as a URL the shell may open: http or https only, so a
// changed setting can't make the check start a local program.
QUrl SafeWebUrl(const QString& text);
