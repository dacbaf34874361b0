#pragma once

#include "history/StandardsRegister.h"

#include <QDate>
#include <QString>
#include <vector>

struct Context;
struct HistoryInstrument;
class HistoryStore;

// The setting that makes an overdue standard refuse the run instead of
// warning: "RefuseOverdueStandards" = true.
inline constexpr const char* RefuseOverdueSettingKey = "RefuseOverdueStandards";
bool RefuseOverdueSetting();

// What the check before a run found and told.
struct StandardsReview {
    StandardsCheck Check;
    // An overdue standard refused the run (the setting asks for it).
    bool Refused = false;
    // The register could not be read; nothing was checked.
    QString Problem;
};

// Reads the register from `store` (nullptr: none to read) and checks the
// station's instruments on `today`. Every overdue standard is named in one
// warning the operator acknowledges, or with `refuseOverdue` in a refusal;
// instruments the register does not know are noted in one note. Nothing is
// said when every instrument is known and in date.
StandardsReview ReviewStandards(Context& ctx, HistoryStore* store,
    const std::vector<HistoryInstrument>& instruments, const QDate& today, bool refuseOverdue);
