#include "ui/InfoForm.h"
#include "support/GuiApp.h"
#include "ui/Twips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace {

class InfoFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Main.setGeometry(200, 150, 900, 700);
        Main.show();
    }

    void ExpectCentredOverMain(const InfoForm* form)
    {
        const QRect main = Main.frameGeometry();
        const QRect info = form->geometry();
        EXPECT_NEAR(info.center().x(), main.center().x(), 1);
        EXPECT_NEAR(info.center().y(), main.center().y(), 1);
    }

    void ExpectSizedToText(const InfoForm* form)
    {
        const QLabel* text = form->InfoText();
        EXPECT_EQ(form->WidthTwips(), PixelsToTwipsX(text->width()) + 675);
        EXPECT_EQ(form->HeightTwips(), PixelsToTwipsY(text->height()) + 315);
        EXPECT_EQ(form->width(), TwipsToPixelsX(form->WidthTwips()));
        EXPECT_EQ(form->height(), TwipsToPixelsY(form->HeightTwips()));
        EXPECT_EQ(text->pos(), QPoint(TwipsToPixelsX(300), TwipsToPixelsY(120)));
        EXPECT_GE(text->width(), text->sizeHint().width());
    }

    GuiApplicationFirst App; // before any widget
    QWidget Main;
};

TEST_F(InfoFormTest, AppendingALineMakesItTallerAndKeepsItCentred)
{
    InfoWindow info(&Main);
    EXPECT_EQ(info.Form(), nullptr);

    info.ShowInfo(QStringLiteral("Initializing TDS 544A"));
    InfoForm* form = info.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Text(), QStringLiteral("Initializing TDS 544A"));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowTitleHint);
    ExpectSizedToText(form);
    ExpectCentredOverMain(form);
    const int oneLine = form->HeightTwips();

    info.ShowInfo(QStringLiteral("+Please Wait ..."));
    ASSERT_EQ(info.Form(), form); // the same window, extended
    EXPECT_EQ(form->Text(), QStringLiteral("Initializing TDS 544A\nPlease Wait ..."));
    EXPECT_GT(form->HeightTwips(), oneLine);
    ExpectSizedToText(form);
    ExpectCentredOverMain(form);

    info.ShowInfo(QStringLiteral("+Self Cal in progress"));
    EXPECT_EQ(form->Text(), QStringLiteral("Initializing TDS 544A\nPlease Wait ...\nSelf Cal in progress"));

    info.ShowInfo(QString());
    EXPECT_EQ(info.Form(), nullptr);
}

TEST_F(InfoFormTest, PlusTextWithNoWindowUpShowsAnEmptyFirstLine)
{
    InfoWindow info(&Main);
    info.ShowInfo(QStringLiteral("+Self Cal in progress"));
    ASSERT_NE(info.Form(), nullptr);
    EXPECT_TRUE(info.Form()->isVisible());
    EXPECT_EQ(info.Form()->Text(), QStringLiteral("\nSelf Cal in progress"));
    ExpectCentredOverMain(info.Form());
}

TEST_F(InfoFormTest, AnyOtherTextReplacesAndTheWindowFollowsTheMainWindow)
{
    InfoWindow info(&Main);
    info.ShowInfo(QStringLiteral("Initializing TDS 784D\nPlease Wait ..."));
    info.ShowInfo(QStringLiteral("Please wait while the program shuts down."));
    ASSERT_NE(info.Form(), nullptr);
    EXPECT_EQ(info.Form()->Text(), QStringLiteral("Please wait while the program shuts down."));
    ExpectSizedToText(info.Form());

    Main.setGeometry(50, 40, 500, 300);
    info.ShowInfo(QStringLiteral("Moved"));
    ExpectCentredOverMain(info.Form());

    // Removing twice, or before anything was shown, is harmless.
    info.ShowInfo(QString());
    info.ShowInfo(QString());
    EXPECT_EQ(info.Form(), nullptr);
    info.ShowInfo(QStringLiteral("Again"));
    ASSERT_NE(info.Form(), nullptr);
    EXPECT_EQ(info.Form()->Text(), QStringLiteral("Again"));
}

TEST_F(InfoFormTest, TextIsPlain)
{
    InfoWindow info(&Main);
    info.ShowInfo(QStringLiteral("Initializing <i>TDS</i> & co"));
    EXPECT_EQ(info.Form()->InfoText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(info.Form()->InfoText()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

} // namespace
