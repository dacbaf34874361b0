#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every caption a window shows, checked against the box its layout gives it:
// label texts, button and check-box captions, group titles and list rows.
// The window is shown (offscreen in tests) so that layouts have run. Returns
// one line per caption that does not fit, "Label3 \"Test Status: \": needs
// 93x19 px, has 90x20", empty when all fit.
//
// With VERISCOPE_LAYOUT_SHOTS set to a folder, the window is also saved there
// as <name>.png, for a look at it under a real X server
// (QT_QPA_PLATFORM=xcb under Xvfb).
QStringList ClippedCaptions(QWidget* window, const QString& name);
