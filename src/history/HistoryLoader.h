#pragma once

#include "history/HistoryLocation.h"
#include "history/HistoryReader.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// Reads the calibration history for a window: on a thread of its own, so
// the window never waits for the database, and a scope's runs a page at a
// time, each page with two set-based queries whatever its size.
//
// Requests return at once; the answers come as signals on the thread that
// made the loader. A newer request of a kind makes an older one's answers
// stale: they are dropped, and a stale run listing stops between pages.
class HistoryLoader : public QObject {
    Q_OBJECT
public:
    // Opens the reader; called on the loader's thread, which owns the
    // connection from then on. Null with *error set when it cannot.
    using Opener = std::function<std::unique_ptr<HistoryReader>(QString* error, QString* notice)>;

    // Reads through what `open` gives, on a thread of its own.
    explicit HistoryLoader(Opener open, int pageSize = DefaultPageSize, QObject* parent = nullptr);
    // Reads through `reader` on the calling thread, answering before the
    // request returns (a reader made on this thread, as in the tests).
    explicit HistoryLoader(HistoryReader* reader, int pageSize = DefaultPageSize, QObject* parent = nullptr);
    // Waits for the query under way (a stale listing stops at its page's end).
    ~HistoryLoader() override;

    HistoryLoader(const HistoryLoader&) = delete;
    HistoryLoader& operator=(const HistoryLoader&) = delete;

    static constexpr int DefaultPageSize = 250;

    bool Threaded() const { return Thread != nullptr; }

    void LoadSerials();
    // Answers with FlaggedLoaded and QuantitiesLoaded, then RunsLoaded once per page, the last
    // with `last` set.
    void LoadScope(const QString& serial);
    void LoadReadings(const QString& serial, const HistoryQuantity& quantity);
    // Reads every page of the database (asked for from the window).
    void CheckIntegrity();

    // Opens the history on a server, or this station's own file when the
    // configured one cannot be opened (saying so in the notice).
    static Opener ConfiguredOpener();

signals:
    // The history could not be opened (only once, at the first request), or
    // what the opening found (a damaged file set aside).
    void OpenFailed(const QString& error);
    void Notice(const QString& text);
    void SerialsLoaded(const QStringList& serials, const QString& error);
    void RunsLoaded(
        const QString& serial, const std::vector<HistoryRun>& page, bool last, const QString& error);
    void QuantitiesLoaded(
        const QString& serial, const std::vector<HistoryQuantity>& quantities, const QString& error);
    // Every line of the scope's runs that did not plainly pass; before the
    // quantities.
    void FlaggedLoaded(const QString& serial, const std::vector<HistoryFlaggedLine>& flagged);
    void ReadingsLoaded(const QString& serial, const HistoryQuantity& quantity,
        const std::vector<HistoryReading>& readings, const QString& error);
    // Empty `problem`: the database is sound.
    void IntegrityChecked(const QString& problem);

private:
    // Runs `job` where the reader lives: the loader's thread, or here.
    void Post(std::function<void()> job);
    // Hands `answer` to this object's thread, dropped once `request` is stale.
    void Answer(const std::atomic<int>& latest, int request, std::function<void()> answer);
    HistoryReader* Reader(); // on the reader's thread: opens it the first time

    Opener Open;
    int PageSize;
    QThread* Thread = nullptr;
    QObject* Worker = nullptr; // lives on Thread; the jobs run in its context
    std::unique_ptr<HistoryReader> Owned; // made and destroyed on Thread
    HistoryReader* Borrowed = nullptr;
    bool Tried = false;
    std::atomic<bool> Closing { false };
    std::atomic<int> SerialsRequest { 0 };
    std::atomic<int> ScopeRequest { 0 };
    std::atomic<int> ReadingsRequest { 0 };
    std::atomic<int> CheckRequest { 0 };
};
