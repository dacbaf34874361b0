#pragma once

#include "about/UpdateCheck.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;
struct Context;

// What the about boxes show and where they reach out to. The main window
// fills it once (MakeAboutInfo); tests replace the hooks.
struct AboutInfo {
    QString ProgramTitle = QStringLiteral("Veriscope Performance Verification");
    QString VersionText;
    QString ReleaseText = QStringLiteral("Feb 2025");
    UpdateSettings Settings = DefaultUpdateSettings();
    // The user's application-data folder; empty: AppDataRoot().
    QString AppDataRoot;
    // Folders searched for control libraries; empty: DefaultControlFolders().
    QStringList ControlFolders;
    // The shell's open; empty: the desktop's handler.
    std::function<void(const QUrl&)> OpenUrl;
    // The version-list download; empty: DownloadToFile over the network.
    std::function<bool(const QUrl&, const QString&)> Download;
};

// Version and release from the program state, locations from the settings.
AboutInfo MakeAboutInfo(const Context& ctx, const QString& programTitle);

// The program's about box, modal (the "&About" menu and the "?" command line).
void ShowProgramAbout(Context& ctx, QWidget* parent, const AboutInfo& info);
// The console's and the error-log viewer's about boxes, modal.
void ShowBustalkAbout(Context& ctx, QWidget* parent, const AboutInfo& info);
void ShowErrorLogAbout(Context& ctx, QWidget* parent, const AboutInfo& info);

// A mailto link to the address with the subject, or an empty URL when the
// address is not a plain address (so a setting can't add recipients or
// other mail headers).
QUrl MailtoUrl(const QString& address, const QString& subject);

// The about box texts.
QString AboutVersionDateText(const QString& versionText, const QString& releaseText);
QString AboutDescriptionText();
