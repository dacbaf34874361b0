/*
 * Checks the station's instruments against the standards register and tells the operator what it
 * finds. ReviewStandards reads the register from the store, hands it to CheckStandards and turns
 * the overdue and missing lists into at most two dialogs, overdue first. It stops nothing itself:
 * the caller has to act on Refused, and on Problem when the register was not read.
 */
#include "history/StandardsReview.h"

#include "core/AppSettings.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "history/HistoryStore.h"

namespace {

const QLatin1String Title("Station Standards");

} // namespace

bool RefuseOverdueSetting()
{
    // Trimmed and in lower case, so " Yes " counts as true; another word, such as "on", leaves an
    // overdue standard at a warning.
    const QString value = SettingText(QLatin1String(RefuseOverdueSettingKey), QString()).trimmed().toLower();
    return value == QLatin1String("true") || value == QLatin1String("1") || value == QLatin1String("yes");
}

StandardsReview ReviewStandards(Context& ctx, HistoryStore* store,
    const std::vector<HistoryInstrument>& instruments, const QDate& today, bool refuseOverdue)
{
    StandardsReview review;
    std::vector<StationStandard> standards;
    if (!store) {
        review.Problem = QStringLiteral("no history database");
    } else if (!store->ReadStandards(&standards)) {
        review.Problem = store->LastError();
    }
    // Check stays empty on this path, so Problem must be looked at before empty lists are taken to
    // mean that everything is in date.
    if (!review.Problem.isEmpty()) {
        ShowMessage(ctx,
            QStringLiteral("The station standards register cannot be read, so no standard was checked:\n")
                + review.Problem,
            StyleExclamation, QString(Title));
        return review;
    }
    review.Check = CheckStandards(standards, instruments, today);
    if (!review.Check.Overdue.empty()) {
        QString text = QStringLiteral("These standards are past their calibration due date:\n");
        for (const RunStandard& standard : review.Check.Overdue)
            text += QStringLiteral("  ") + StandardText(standard) + QLatin1Char('\n');
        review.Refused = refuseOverdue;
        text += refuseOverdue
            ? QStringLiteral("\nThe station refuses to run with an overdue standard (setting %1).")
                  .arg(QLatin1String(RefuseOverdueSettingKey))
            : QStringLiteral("\nResults measured with them are not traceable. The run goes on and says so.");
        ShowMessage(ctx, text, refuseOverdue ? StyleCritical : StyleExclamation, QString(Title));
    }
    if (!review.Check.Missing.isEmpty())
        ShowMessage(ctx,
            QStringLiteral("Not in the station standards register (no serial number or due date is known "
                           "for them):\n  ")
                + review.Check.Missing.join(QStringLiteral("\n  ")),
            StyleInformation, QString(Title));
    return review;
}
