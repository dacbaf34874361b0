#pragma once

#include <QString>

// Where the shipped stations and the test fixtures live in the source tree.
QString StationsFolder();
QString FixturesFolder();
// The shipped default station's file.
QString ShippedDefaultStation();
