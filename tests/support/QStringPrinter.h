#pragma once

#include <QString>
#include <ostream>

// Texts in failure messages as quoted text rather than as bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
