#pragma once

#include "core/ProgramState.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

struct Context;

// The log of a verification run: while a log is open every display line is
// also written, compressed, to <base>.log, and after every passed or failed
// test the PASS/FAIL state of all tests is written to <base>.tst. Both live
// in one folder per scope model under the application-data folder. Files
// are Latin-1 text with CR LF line ends.
//
// Every log line is on the disk before the next one is written, and the
// .tst is replaced whole (written aside, then renamed over the old one), so
// neither a crash nor a power loss leaves a half-written record. A .tst that
// can't be written whole (a full disk) leaves the previous one and is
// reported as a File Error.

// The per-model folder: AppDataFolder + "/" + LogFolderName.
QString LogFolderPath(const ProgramState& state);
// Full path of the current log's .log or .tst file (extension ".log"/".tst").
QString LogFilePath(const ProgramState& state, const QString& extension);

// The eight header lines of a new log.
QStringList LogHeaderLines(const ProgramState& state, bool useId, const QDateTime& now);

// The .tst text: one line per test, the result with a sign position and a
// trailing blank (" 1 ", "-1 ", " 0 "), each ended by CR LF.
QByteArray ResultFileText(const ProgramState& state);
// The eleven results of a .tst text, or nothing when it is short, not
// numbers, or out of range.
std::optional<std::array<int16_t, RunState::TestCount>> ParseResultFile(const QByteArray& text);
// The display text of a .log's contents, or nothing when the file is empty
// or holds a line no log holds. Lines may end in CR LF or LF alone, and the
// last one may have no end.
std::optional<QString> ParseLogFile(const QByteArray& contents);

// Menu commands of "Log File".
void CreateLogFile(Context& ctx);
void AppendLogFile(Context& ctx);
void CloseLogFile(Context& ctx);

// The protocol's hooks while a log is open: one display line to the .log,
// and the .tst rewritten from TestResult.
void WriteLogLine(Context& ctx, const QString& line);
void WriteResultFile(Context& ctx);
