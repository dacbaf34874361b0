#pragma once

#include <QString>

// Number texts of the result lines. Result columns are fixed-width text in a
// fixed-pitch font, so widths, signs and rounding here keep a test's table
// aligned; everything is exact and independent of the locale.

// The Str form of a single-precision value: at most 7 significant digits, no
// trailing zeros, a leading blank for a non-negative value and "-" for a
// negative one, no "0" before the point (" .5"). Magnitudes below 1E-04 or
// of 8 or more integer digits take the exponent form (" 1E+08",
// "-1.234568E+07", " 1E-05").
QString StrForm(float value);

// The numeric value of a text: its leading number, 0 when there is none.
// Blanks, tabs and line feeds are ignored anywhere; an optional sign, digits,
// a point and an E or D exponent are read; "&H" and "&O" (or "&" alone) read
// hexadecimal and octal integers. A decimal number too large for a double
// gives plus or minus infinity, so a garbled reading never judges as a small
// value.
double Val(const QString& text);

// Fixed-width number text. The code's integer part is the width of the
// integer field including the sign position, its first decimal the number of
// decimals (3.2: width 3, 2 decimals). A positive code rounds half up, a
// negative one truncates; above 100 it asks for significant digits
// (h·100 + d: d significant digits, width h plus the integer digits less one);
// 0 gives the Str form with a "0" before the point. A value of 1E+09 and
// above (such as the scope's 9.9E37) or not finite has no fixed-point
// layout and gives its Str form: " 9.9E+37", "-1.5E+10", " Inf", " NaN".
QString FormatValue(float value, double intFrac);

// Engineering notation: the value scaled to an SI prefix (p n µ m k M G T)
// and formatted with FormatValue, then " " + prefix + unit. Without a prefix
// the unit is followed by a blank so " V " is as wide as " mV". An empty unit
// shows no prefix letter but keeps the scaling. A ";" first in the unit trims
// the leading blanks of the result, a ";" last the trailing ones. A value of
// 1E+21 and above, or not finite, is not scaled: its Str form is followed by
// " " + unit + " ".
QString EngFormat(float value, const QString& unit, double intFrac);

// The engineering power of an SI prefix for a magnitude: a multiple of 3
// from -12 to 12 that leaves 1 to 999 (0 for 0 or what is not a number).
// A hair below a step counts as on it, so a single-precision 0.005 (which is
// 4.9999999e-3) still reads 5 m.
int SiPower(double magnitude);
// The prefix letter of such a power: "p" … "T", "\u00B5" for -6, "" for 0.
QString SiPrefix(int power);
