#pragma once

#include <QString>
#include <QStringList>

struct Context;
class TestProtocol;

// The program's start-up, shared by the main window and the headless runner.
// The window calls BeginLoad, checks the command line for "?" (the about
// box, then the end), then LoadProgram, and FirstActivation once the window
// is up. All of it is plain synchronous code (the window runs it on its
// worker thread); "the program ends" throws ProgramEnded.

// Version texts and the caption.
void BeginLoad(Context& ctx, TestProtocol& protocol);
// Any argument containing "?" asks for the about box.
bool AboutRequested(const QStringList& arguments);
// The rest of the window load: application-data folder, test names and
// status list, the bus, the scope and instrument searches, identification,
// firmware and the scope label.
void LoadProgram(Context& ctx, TestProtocol& protocol);
// First activation: splash unless "SkipSplash", instruments reset, scope
// prepared, auto mode decided, the connection instructions, menus enabled.
void FirstActivation(Context& ctx, TestProtocol& protocol);

// The "Setup" text shown in auto mode.
QString ConnectionInstructions(const Context& ctx);
