#pragma once

#include <QString>

// The program's identity texts.

inline constexpr const char* ProgramTitle = "Veriscope Performance Verification";
// Prefix of the caption whenever the simulated station stands in for the bus.
inline constexpr const char* SimulatedCaptionPrefix = "[Simulated station] ";

// Major, ".", minor and revision written together, one trailing "0" dropped:
// 1.3.0 gives "1.3", 1.3.5 gives "1.35".
QString MakeVersionText(int major, int minor, int revision);
// The version text of this build.
QString ProgramVersionText();
// Title, ", v", version, " - ", release, " / QX".
QString MakeCaptionText(const QString& versionText, const QString& releaseText);
// "2025-02-20 - v" + version.
QString MakeMainVersionText(const QString& versionText);

// The module-version list of "Show Module Versions", each line ended by a
// line feed.
QString ModuleVersionsText(
    const QString& mainVersionText, const QString& consoleVersionText, const QString& errorLogVersionText);

// What a command line asks of a program before it starts: its usage or its
// version. Read from the raw arguments, before any Qt application object
// exists, so that neither needs a display nor touches the bus.
enum class InfoRequest { None, Help, Version };
InfoRequest FindInfoRequest(int argc, const char* const* argv);
// "<program> (Veriscope) <major>.<minor>.<patch>" and a line feed.
QString VersionLine(const QString& program);
// The window program's usage text.
QString WindowUsage();

// The environment variables every program reads, for the usage texts.
QString EnvironmentUsage();
