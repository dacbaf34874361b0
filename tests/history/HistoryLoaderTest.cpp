#include "history/HistoryLoader.h"
#include "history/HistoryFixture.h"
#include "history/HistoryForm.h"
#include "support/GuiApp.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

constexpr int ManyRuns = 3000;

// A history of `runs` runs of one scope, each with three tests, written in
// a few statements.
void FillHistory(const QString& file, int runs)
{
    ASSERT_TRUE(OpenStore(SqliteAt(file)));
    QueryRows(file,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO runs (run_key, serial, model, firmware, operator, comment, started, "
                       "simulated, driver, station) SELECT 'run-' || i, '%2', 'TDS 754D', '4.2e', '', '', "
                       "'2020-01-01T00:00:00.000Z', 1, 'sim', 'fake station' FROM n")
            .arg(runs)
            .arg(Serial));
    QueryRows(file,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
                       "INSERT INTO tests (run_id, sequence, test_number, test_name, stopped, status, "
                       "finished, pending, attempt) SELECT r.id, n.i, n.i, 'Test ' || n.i, 0, 1, r.started, "
                       "0, 1 FROM runs r, n"));
    ASSERT_EQ(
        QueryRows(file, QStringLiteral("SELECT COUNT(*) FROM runs")), QStringList { QString::number(runs) });
}

// Processes the window thread's events until `done` or a generous bound.
template <typename Done> bool WaitFor(Done done)
{
    QDeadlineTimer bound(60000);
    while (!done() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

class HistoryLoading : public ::testing::Test {
protected:
    GuiApplicationFirst App;
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("history.sqlite"));
    TestContext T;
};

// The loader opens and reads the history on its own thread, a page at a
// time: the opening waits here until a timer of the window thread has run,
// which it can only while the window's event loop is free.
TEST_F(HistoryLoading, TheWindowStaysLiveWhileALongHistoryLoads)
{
    FillHistory(File, ManyRuns);
    QSemaphore gate;
    std::atomic<bool> gateOpened { false };
    std::atomic<QThread*> openedOn { nullptr };
    const HistoryLocation where = SqliteAt(File);
    auto opener = [&](QString* error, QString* notice) -> std::unique_ptr<HistoryReader> {
        openedOn = QThread::currentThread();
        gateOpened = gate.tryAcquire(1, 60000);
        return HistoryStore::Open(where, error, notice);
    };
    auto loader = std::make_unique<HistoryLoader>(opener, 250);
    HistoryLoader* raw = loader.get();
    int pages = 0;
    QObject::connect(raw, &HistoryLoader::RunsLoaded, raw, [&pages] { ++pages; });
    HistoryForm form(T.Ctx, std::move(loader));
    bool ticked = false;
    QTimer::singleShot(0, &form, [&] {
        ticked = true;
        gate.release();
    });
    ASSERT_TRUE(WaitFor([&] { return form.SerialList()->count() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !form.Loading() && form.RunTable()->rowCount() == ManyRuns; }))
        << form.RunTable()->rowCount() << " rows; note: " << form.NoteLabel()->text().toStdString();
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(gateOpened);
    EXPECT_NE(openedOn.load(), QThread::currentThread());
    EXPECT_EQ(pages, (ManyRuns + 249) / 250 + (ManyRuns % 250 == 0 ? 1 : 0));
    EXPECT_TRUE(form.NoteLabel()->text().isEmpty()) << form.NoteLabel()->text().toStdString();
}

// A window closed while its history still loads leaves nothing running.
TEST_F(HistoryLoading, AWindowClosedWhileLoadingStopsTheLoader)
{
    FillHistory(File, ManyRuns);
    const HistoryLocation where = SqliteAt(File);
    std::atomic<int> closed { 0 };
    for (int i = 0; i < 3; ++i) {
        auto form = std::make_unique<HistoryForm>(T.Ctx,
            std::make_unique<HistoryLoader>(
                [&](QString* error, QString* notice) { return HistoryStore::Open(where, error, notice); },
                10));
        QObject::connect(form.get(), &QObject::destroyed, [&closed] { ++closed; });
        WaitFor([&] { return form->SerialList()->count() == 1; });
        form.reset();
    }
    EXPECT_EQ(closed.load(), 3);
    // The file is free again: another writer can take it at once.
    EXPECT_EQ(QueryRows(File, QStringLiteral("PRAGMA quick_check")), QStringList { QStringLiteral("ok") });
}

// Asked from the window, the whole database is read and its state told.
TEST_F(HistoryLoading, TheWindowChecksTheDatabaseWhenAsked)
{
    {
        MeasuringStation station(SqliteAt(File), File, Serial);
        station.Run(1);
    }
    struct Case {
        const char* Name;
        bool Damage;
        const char* Says;
    };
    const Case cases[] = { { "sound", false, "is sound" }, { "damaged", true, "is damaged" } };
    for (const Case& c : cases) {
        if (c.Damage) {
            ASSERT_TRUE(DamageTable(File, QStringLiteral("results")));
        }
        const HistoryLocation where = SqliteAt(File);
        HistoryForm form(T.Ctx, std::make_unique<HistoryLoader>([&](QString* error, QString* notice) {
            return HistoryStore::Open(where, error, notice);
        }));
        ASSERT_TRUE(WaitFor([&] { return form.SerialList()->count() == 1 && !form.Loading(); })) << c.Name;
        form.CheckButton()->click();
        EXPECT_FALSE(form.CheckButton()->isEnabled()) << c.Name;
        ASSERT_TRUE(WaitFor([&] { return form.CheckButton()->isEnabled(); })) << c.Name;
        EXPECT_TRUE(form.NoteLabel()->text().contains(QLatin1String(c.Says)))
            << c.Name << ": " << form.NoteLabel()->text().toStdString();
    }
}

} // namespace
