#pragma once

#include <QApplication>
#include <functional>

// The one QApplication of a test program, made on first use. Its windows
// go offscreen unless QT_QPA_PLATFORM names another platform.
QApplication* EnsureGuiApplication();

// A member that makes the QApplication when it is built: declared before a
// fixture's widgets, it is there before they are.
struct GuiApplicationFirst {
    GuiApplicationFirst() { EnsureGuiApplication(); }
};

// Processes window events until `done` holds or `seconds` have passed.
bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0);
