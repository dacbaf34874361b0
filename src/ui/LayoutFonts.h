#pragma once

#include <QString>

// The fixed twip layouts were drawn for the fonts they name ("MS Sans Serif",
// "Courier New", "Times New Roman", "Arial"...). Linux lacks them, and
// fontconfig's stand-ins are wider, so captions get clipped. The Liberation
// fonts (scripts/deps) share the advance widths of Arial, Times New Roman
// and Courier New; each layout name is mapped to one of them.

// The layouts' sans-serif font, the default of every window (8 pt).
inline const QString LayoutSansFont = QStringLiteral("MS Sans Serif");
constexpr int LayoutSansPoints = 8;

// Maps the layout font names to their metric-compatible fonts and makes the
// layout font the application's default. Called once, after the
// QApplication is made and before the first window.
void UseLayoutFonts();
