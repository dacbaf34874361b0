#pragma once

#include <QString>

// Texts the tests show the operator that other code recognises: the
// unattended runner and the simulated bench answer them by their text, so
// each is written once.

// A test found no signal at its input; "Check the setup !" follows it.
inline const QString NoSignalText = QStringLiteral("Can't detect any signal.");
