// Linked into every test program: its settings (and those of the programs it
// starts) live in the build tree, so a test never reads a value the user set
// for their own station, nor leaves one behind. Set before main, before any
// QSettings object exists.
#include <QByteArray>
#include <QtGlobal>

namespace {

const bool SettingsIsolated = qputenv("XDG_CONFIG_HOME", QByteArray(VERISCOPE_TEST_CONFIG_HOME));

} // namespace
