#pragma once

#include "sim/instruments/Tm5000Instrument.h"

#include <QStringList>
#include <set>

// SI 5020 (and the older SI 5010) relay switch (TM5000): two banks of ten
// relays, A0-A9 and B0-B9. "CLOSE" and "OPEN" take a list of relay codes
// (a trailing comma is allowed), "OPEN ALL" and "INIT" open everything,
// "SET?" answers "CLOSE" and the closed relays, or "CLOSE NONE".
class SwitchMatrix : public Tm5000Instrument {
public:
    // model: 5020 or 5010
    SwitchMatrix(QString name, int model);

    void Init() override;

    // Closed as commanded (what the front panel and "SET?" show).
    bool Closed(const QString& relay) const;
    // Closed and the contacts really touching (a stuck relay never does).
    bool Conducting(const QString& relay) const;
    QStringList ClosedRelays() const;

    static bool ValidRelay(const QString& code);

protected:
    Result Command(const QString& header, const QString& argument) override;
    bool Query(const QString& header, const QString& argument, QByteArray* answer) override;

private:
    static bool ParseList(const QString& argument, QStringList* relays);
    std::set<QString> ClosedSet;
};
