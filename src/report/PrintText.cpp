/*
 * Turns millimetre positions into twips on the target and prints there. Both functions change the
 * target's CurrentX and CurrentY, so a call starts from where the one before it, or the target's
 * own Print, left off.
 */
#include "report/PrintText.h"

#include <array>
#include <cmath>

uint32_t PrintColour(int index)
{
    static constexpr std::array<uint32_t, 16> table { 0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
        0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
        0xFFFFFF };
    return index >= 0 && index < 16 ? table[static_cast<size_t>(index)] : table[0];
}

namespace {

double Place(double current, double millimetres)
{
    if (millimetres > 0.0)
        return millimetres * TwipsPerMillimetre;
    // Subtracting a negative amount moves forward: from 567 twips, -10 mm gives 567 + 567 = 1134.
    if (millimetres < 0.0)
        return current - millimetres * TwipsPerMillimetre;
    return current;
}

} // namespace

void PrintText(PrintTarget& target, const QString& text, double x, double y, int colour)
{
    target.CurrentX = Place(target.CurrentX, x);
    target.CurrentY = Place(target.CurrentY, y);
    if (!text.isEmpty())
        target.Print(text, PrintColour(colour));
}

void PrintMoveTo(PrintTarget& target, double x, double dy)
{
    target.CurrentX = std::fabs(x) * TwipsPerMillimetre;
    target.CurrentY += std::fabs(dy) * TwipsPerMillimetre;
}
