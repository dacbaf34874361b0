/*
 * Loads the default station with a FakeScope as its scope and, only if that succeeds, points the
 * program context at the station's driver, clock and folder.
 */
#include "StationTestSupport.h"
#include "support/TestPaths.h"

StationFixture::StationFixture()
{
    Station = SimStation::Load(DefaultStationPath(), &Error, FakeFactory(&Scope));
    if (Station) {
        Ctx.Driver = &Station->Driver();
        Ctx.Time = &Station->Clock();
        Ctx.Op = &Op;
        Ctx.State.StationFolder = Station->StationFolder();
    }
}

QString StationFixture::DefaultStationPath()
{
    return StationsFolder() + QStringLiteral("/default/station.json");
}

SimStation::ScopeFactory StationFixture::FakeFactory(std::shared_ptr<FakeScope>* made)
{
    // The lambda keeps the pointer itself, so the variable behind it must outlive every call of
    // the factory; null means the caller does not need the scope.
    return [made](const QJsonObject&, const SignalNetwork&, QString*) {
        auto scope = std::make_shared<FakeScope>();
        if (made)
            *made = scope;
        return std::static_pointer_cast<SimDevice>(scope);
    };
}

int16_t StationFixture::Handle(const QString& deviceName)
{
    return static_cast<int16_t>(Station->Driver().ibdev(0, Station->AddressOf(deviceName), 0, 12, 1, 0));
}
