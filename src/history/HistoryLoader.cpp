/*
 * Runs the history queries as jobs, one after another on a worker thread, and sends the results
 * back as signals. Each Load method raises its own request counter, and its job carries the new
 * number. The job compares the two before its main query, and Answer compares them again just
 * before emitting. A null Thread means a borrowed reader: the same jobs then run directly in the
 * caller.
 */
#include "history/HistoryLoader.h"

#include "history/HistoryStore.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

// The page size is held to at least 1: with 0, LoadScope would never see a short page nor advance
// its offset, and would loop forever.
HistoryLoader::HistoryLoader(Opener open, int pageSize, QObject* parent)
    : QObject(parent)
    , Open(std::move(open))
    , PageSize(std::max(pageSize, 1))
    , Thread(new QThread)
    , Worker(new QObject)
{
    Thread->setObjectName(QStringLiteral("HistoryLoader"));
    // Jobs queued with Worker as context run on the thread it lives on. Worker has no parent
    // because Qt does not move an object that has one.
    Worker->moveToThread(Thread);
    Thread->start();
}

// Thread stays null, which selects the direct path in Post and Answer. Tried starts true so that
// Reader never attempts an open, even when `reader` is null. The caller keeps ownership.
HistoryLoader::HistoryLoader(HistoryReader* reader, int pageSize, QObject* parent)
    : QObject(parent)
    , PageSize(std::max(pageSize, 1))
    , Borrowed(reader)
    , Tried(true)
{
}

HistoryLoader::~HistoryLoader()
{
    if (!Thread)
        return;
    // Every request is stale now; the connection closes on the thread that
    // opened it, after the jobs before it.
    Closing = true;
    // Raising the counters lets waiting jobs return early and a run listing stop at its next page.
    ++SerialsRequest;
    ++ScopeRequest;
    ++ReadingsRequest;
    ++CheckRequest;
    QMetaObject::invokeMethod(
        Worker,
        [this] {
            Owned.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // The jobs capture `this`, so the members must stay alive until the last one has finished.
    Thread->wait();
    // The thread has ended: nothing runs in the worker's context any more.
    delete Worker;
    delete Thread;
}

HistoryLoader::Opener HistoryLoader::ConfiguredOpener()
{
    return [](QString* error, QString* notice) -> std::unique_ptr<HistoryReader> {
        HistoryLocation where;
        if (!ParseHistorySetting(ConfiguredHistoryUrl(), &where, error))
            ParseHistoryLocation(QString(), &where, nullptr);
        std::unique_ptr<HistoryStore> store = HistoryStore::Open(where, error, notice);
        if (store)
            return store;
        // The recorder keeps the results in this station's file when the
        // configured history cannot be had: show those.
        HistoryLocation local;
        ParseHistoryLocation(QString(), &local, nullptr);
        // The local file was the one that just failed, so there is nothing else to try and *error
        // keeps its message.
        if (local.Text() == where.Text())
            return nullptr;
        // Saved because the second Open is given the same `error` and may overwrite it. Both
        // pointers must be non-null here, as they are when Reader calls.
        const QString first = *error;
        QString localNotice;
        store = HistoryStore::Open(local, error, &localNotice);
        if (!store)
            return nullptr;
        *notice = first + QStringLiteral("\n\nShowing the results kept on this station.")
            + (localNotice.isEmpty() ? QString() : QStringLiteral("\n\n") + localNotice);
        return store;
    };
}

void HistoryLoader::Post(std::function<void()> job)
{
    // Direct mode: the job, its signals included, is done before the Load method returns.
    if (!Thread) {
        job();
        return;
    }
    QMetaObject::invokeMethod(Worker, std::move(job), Qt::QueuedConnection);
}

// `latest` is kept by reference until delivery, so it must be one of this object's counters, not a
// local.
void HistoryLoader::Answer(const std::atomic<int>& latest, int request, std::function<void()> answer)
{
    if (!Thread) {
        if (latest == request)
            answer();
        return;
    }
    if (Closing)
        return;
    // Queued to this object: the answer arrives on its thread, and goes
    // with it should the loader be destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, &latest, request, answer = std::move(answer)] {
            // Compared at delivery, since a newer request may come while the answer waits. If
            // scope A took number 1 and scope B then took 2, A's queued answer finds 2 and is
            // dropped.
            if (latest == request)
                answer();
        },
        Qt::QueuedConnection);
}

HistoryReader* HistoryLoader::Reader()
{
    if (Borrowed || Owned)
        return Borrowed ? Borrowed : Owned.get();
    if (Tried)
        return nullptr;
    // Set before opening, so a failure is reported once; later requests get null and end without a
    // signal of their own.
    Tried = true;
    QString error;
    QString notice;
    Owned = Open ? Open(&error, &notice) : nullptr;
    // Posted without Answer: the notice belongs to no single request, so a newer one must not drop
    // it.
    if (!notice.isEmpty() && !Closing)
        QMetaObject::invokeMethod(
            this, [this, notice] { emit Notice(notice); }, Qt::QueuedConnection);
    if (!Owned && !Closing)
        QMetaObject::invokeMethod(
            this, [this, error] { emit OpenFailed(error); }, Qt::QueuedConnection);
    return Owned.get();
}

void HistoryLoader::LoadSerials()
{
    const int request = ++SerialsRequest;
    Post([this, request] {
        // Tested before the query, so of several requests made in quick succession only the newest
        // reads the database.
        if (SerialsRequest != request)
            return;
        HistoryReader* reader = Reader();
        if (!reader)
            return;
        QStringList serials = reader->Serials();
        QString error = reader->LastError();
        Answer(SerialsRequest, request, [this, serials, error] { emit SerialsLoaded(serials, error); });
    });
}

void HistoryLoader::LoadScope(const QString& serial)
{
    const int request = ++ScopeRequest;
    Post([this, request, serial] {
        HistoryReader* reader = Reader();
        if (!reader || ScopeRequest != request)
            return;
        // The result lines first: the runs' columns are named from them.
        std::vector<HistoryQuantity> quantities = reader->Quantities(serial);
        // Taken before FlaggedLines, because LastError speaks only of the latest call.
        const QString quantitiesError = reader->LastError();
        std::vector<HistoryFlaggedLine> flagged = reader->FlaggedLines(serial);
        Answer(ScopeRequest, request,
            [this, serial, flagged = std::move(flagged)] { emit FlaggedLoaded(serial, flagged); });
        Answer(ScopeRequest, request, [this, serial, quantities = std::move(quantities), quantitiesError] {
            emit QuantitiesLoaded(serial, quantities, quantitiesError);
        });
        for (int offset = 0;; offset += PageSize) {
            // Another scope was chosen: this one's remaining pages are not wanted.
            if (ScopeRequest != request)
                return;
            std::vector<HistoryRun> page = reader->RunPage(serial, offset, PageSize);
            const QString error = reader->LastError();
            // A short page ends the listing. With pages of 250, 600 runs come as 250, 250 and 100;
            // 500 runs come as two full pages and then an empty one with `last` set, so receivers
            // must accept an empty page.
            const bool last = !error.isEmpty() || static_cast<int>(page.size()) < PageSize;
            Answer(ScopeRequest, request, [this, serial, page = std::move(page), last, error] {
                emit RunsLoaded(serial, page, last, error);
            });
            if (last)
                break;
        }
    });
}

// Has its own counter, so choosing a quantity does not cancel a run listing. It still waits behind
// one, as a listing is a single job.
void HistoryLoader::LoadReadings(const QString& serial, const HistoryQuantity& quantity)
{
    const int request = ++ReadingsRequest;
    Post([this, request, serial, quantity] {
        if (ReadingsRequest != request)
            return;
        HistoryReader* reader = Reader();
        if (!reader)
            return;
        std::vector<HistoryReading> readings = reader->Readings(serial, quantity);
        const QString error = reader->LastError();
        Answer(ReadingsRequest, request, [this, serial, quantity, readings = std::move(readings), error] {
            emit ReadingsLoaded(serial, quantity, readings, error);
        });
    });
}

// The check cannot be interrupted once begun: later requests, and the destructor, wait for it to
// end.
void HistoryLoader::CheckIntegrity()
{
    const int request = ++CheckRequest;
    Post([this, request] {
        HistoryReader* reader = Reader();
        if (!reader || CheckRequest != request)
            return;
        const QString problem = reader->IntegrityProblem();
        Answer(CheckRequest, request, [this, problem] { emit IntegrityChecked(problem); });
    });
}
