#pragma once

#include <QString>

// The operator's wording for a driver error code (iberr).
QString GpibErrorText(int iberr);

// An integer as the messages show it: one space before a non-negative
// number, the minus sign otherwise ("GPIB ERROR # 6").
QString GpibNumberText(int value);
