/*
 * Checks while compiling that a host accepts a ControlName or QLatin1String but no C string or
 * QString, and at run time that a ControlName gives back its text.
 */
#include "core/ControlNames.h"
#include "core/TestHost.h"

#include <QString>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

// A control is asked for by one of the named controls; a string is no name.
template <typename Name>
concept HostTakes = requires(TestHost& host, Name name)
{
    // Only tested for being valid, not run: a refused type makes the concept false instead of
    // stopping the build.
    host.MenuEnabled(name);
};

static_assert(HostTakes<QLatin1String>);
static_assert(HostTakes<ControlName>);
static_assert(!HostTakes<const char*>);
static_assert(!HostTakes<QString>);
static_assert(!std::is_convertible_v<const char*, ControlName>);
static_assert(!std::is_convertible_v<QString, ControlName>);
// A string literal is an array, so the pointer check alone would miss a constructor that takes
// arrays.
static_assert(!std::is_convertible_v<const char (&)[10], ControlName>);

TEST(ControlName, KeepsTheNameItWasMadeFrom)
{
    const struct Case {
        ControlName Name;
        const char* Text;
    } cases[] = { { Control::DeltaTime, "DeltaTime" }, { Control::ExitTestButton, "ExitTestButton" },
        { Control::A, "A" } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Name.Text(), QString::fromLatin1(c.Text));
        EXPECT_EQ(c.Name.Latin1(), QLatin1String(c.Text));
    }
}

} // namespace
