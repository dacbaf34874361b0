/*
 * Follows the operator's name from the settings to the form. With nothing stored the login name is
 * offered, and a stored name comes back with its blanks tidied. The form then allows OK only while
 * the name field holds more than blanks.
 */
#include "app/OperatorForm.h"
#include "app/SessionReport.h"
#include "support/GuiApp.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OperatorForm, OffersTheRememberedNameElseTheLoginNameAndNeedsOne)
{
    EnsureGuiApplication();
    QTemporaryDir settings;
    // Redirected to an empty folder before the first read, so a name already stored on this
    // machine can't stand in for the login name.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ASSERT_FALSE(LoginName().isEmpty());
    EXPECT_EQ(RememberedOperator(), LoginName());
    RememberOperator(QStringLiteral("  Test   Person "));
    EXPECT_EQ(RememberedOperator(), QStringLiteral("Test Person"));

    OperatorForm form(RememberedOperator());
    QPushButton* ok = form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(form.NameEdit()->text(), QStringLiteral("Test Person"));
    EXPECT_TRUE(ok->isEnabled());
    form.NameEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(ok->isEnabled());
    // Outer blanks are dropped and inner runs become one blank when the values are read back.
    form.NameEdit()->setText(QStringLiteral(" Ada  Lovelace"));
    form.CommentEdit()->setText(QStringLiteral(" after  repair "));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(form.OperatorName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(form.CommentText(), QStringLiteral("after repair"));
}

} // namespace
