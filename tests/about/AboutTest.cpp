/*
 * Checks the three about boxes, the loader for the hosted separator control and the builder of the
 * mail link, using real widgets but no browser, mail program or network. The fixture fills an
 * AboutInfo whose OpenUrl hook only records addresses, and TestContext supplies the operator's
 * answers and keeps the messages shown. Tests change Info first, then build a box, find its
 * children by object name, and send events or clicks directly. Since these are handled before the
 * call returns, results can be checked on the next line.
 */
#include "about/About.h"
#include "about/AboutControlHost.h"
#include "about/btAboutForm.h"
#include "about/errAboutForm.h"
#include "about/frmAbout.h"
#include "support/GuiApp.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Sends press and release to the centre of the widget, past the window system, so no real pointer
// is needed. The release reports no button held, because Qt gives the state after the event.
void Click(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// A key event the widget ignores travels on to its parents, so a dialog can react to Escape sent
// to one of its buttons.
void PressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// Searches all levels below the parent and returns null when the name is missing or the child is
// not a T.
template <typename T = QWidget> T* Child(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Each test gets a fresh object, so changes to Info and the recorded addresses do not carry over
// to the next test.
class AboutTest : public ::testing::Test {
protected:
    // Widgets cannot be created before the application object exists.
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    AboutTest()
    {
        Info.VersionText = "1.35";
        Info.Settings
            = { "http://127.0.0.1:9/versions.txt", "https://home.example.org/pv/", "pv-support@example.org" };
        Info.AppDataRoot = AppData.path();
        // Captures the fixture, which outlives the boxes because they are local to the test
        // bodies.
        Info.OpenUrl = [this](const QUrl& url) { Opened << url; };
    }

    TestContext T;
    QTemporaryDir AppData;
    AboutInfo Info;
    QList<QUrl> Opened;
};

TEST_F(AboutTest, ProgramBoxShowsItsTextsAndTheSeparator)
{
    frmAbout box(T.Ctx, Info);
    EXPECT_EQ(box.windowTitle(), "About Veriscope Performance Verification");
    EXPECT_EQ(Child<QLabel>(box, "Label_VersionDate")->text(), "Version: 1.35,   Date: Feb 2025");
    EXPECT_EQ(Child<QPushButton>(box, "Command_CheckUpdate_en")->text(), "Check for &Update");
    EXPECT_EQ(Child<QPushButton>(box, "Command_Close")->text(), "&Close");
    EXPECT_EQ(Child<QLabel>(box, "lblEmail")->text(), "pv-support@example.org");
    ASSERT_NE(Child<QLabel>(box, "picIcon"), nullptr);
    EXPECT_FALSE(Child<QLabel>(box, "picIcon")->pixmap().isNull());

    const QString disclaimer = Child<QLabel>(box, "Label_Disclaimer")->text();
    EXPECT_TRUE(disclaimer.contains("\nEmail me at\n\nfor comments or bug report."));
    // The mail text checked above holds three of the four line breaks; the fourth parts the credit
    // lines.
    EXPECT_EQ(disclaimer.count('\n'), 4); // two credit lines, the mail lines

    const QString description = Child<QLabel>(box, "Label_Description")->text();
    EXPECT_TRUE(description.startsWith("This program runs a Performance Verification of any scope of the\n"
                                       "TDS500, TDS600 and TDS700 Series with exception of TDS 694C\n"));
    EXPECT_TRUE(description.contains("due to error in the manual.\n\nThe PC must have"));
    // Any GPIB board or adapter serves, not only one maker's card.
    EXPECT_FALSE(description.contains("NI GPIB card"));
    EXPECT_TRUE(description.contains("\nTek SG5030 or R&S SME03\nFLUKE 5100 series\n\n"));
    EXPECT_TRUE(description.contains("bandwidth of\n   the scope under test.\nTime Mark generator.\n\n"));
    EXPECT_TRUE(description.endsWith("Manually communicating with GPIB devices\nErrscope Viewer\n"));
    // Pins the number of lines, so one added or lost between the checked passages also fails.
    EXPECT_EQ(description.count('\n'), 27);

    // The separator comes from the control library, horizontal and stretched.
    QWidget* separator = box.Etchline1();
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->objectName(), "Etchline1");
    // The class is compared by name through the meta object, so the test needs no header of the
    // control.
    EXPECT_EQ(separator->metaObject()->className(), QByteArray("Etchline"));
    EXPECT_EQ(separator->property("Direction").toInt(), 0);
    // Positions and sizes are final only once the box is shown and the layout has run.
    box.show();
    QCoreApplication::processEvents();
    // Sizes are given in 1/1440 inch: at 96 dpi, 150 makes 10 pixels and 5415 makes 361.
    EXPECT_EQ(separator->height(), qRound(150 * separator->logicalDpiY() / 1440.0));
    EXPECT_GE(separator->width(), qRound(5415 * separator->logicalDpiX() / 1440.0));
    EXPECT_GT(separator->y(), Child(box, "Label_Description")->geometry().bottom());
    EXPECT_LT(separator->geometry().bottom(), Child(box, "Label_Disclaimer")->y());
}

TEST_F(AboutTest, ProgramBoxOpensWithoutTheControlLibrary)
{
    QTemporaryDir empty;
    // Neither folder holds the library, so the lookup finds nothing and the box has to open
    // without its separator.
    Info.ControlFolders = { empty.path(), "/nonexistent/folder" };
    frmAbout box(T.Ctx, Info);
    EXPECT_EQ(box.Etchline1(), nullptr);
    EXPECT_EQ(Child(box, "Etchline1"), nullptr);
    EXPECT_NE(Child(box, "Label_Disclaimer"), nullptr);
    box.show();
    Child<QPushButton>(box, "Command_Close")->click();
    EXPECT_FALSE(box.isVisible());
    // The Close button ends the dialog by accepting it, not by rejecting it.
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutTest, HostRefusesUnknownClassesAndFindsTheSeparatorInTheBuildTree)
{
    QWidget parent;
    EXPECT_EQ(CreateHostedControl("Some.Other", &parent, {}, DefaultControlFolders()), nullptr);
    // The parent owns the control and deletes it, so the test does not.
    QWidget* control = CreateHostedControl(
        "EtchlineProject.Etchline", &parent, { { "Direction", 1 } }, DefaultControlFolders());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parent(), &parent);
    EXPECT_EQ(control->property("Direction").toInt(), 1);
}

TEST_F(AboutTest, ProgramBoxMailsTheContactWithTheSubject)
{
    frmAbout box(T.Ctx, Info);
    box.show();
    Click(Child(box, "lblEmail"));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].scheme(), "mailto");
    EXPECT_EQ(Opened[0].path(), "pv-support@example.org");
    // Decoded, so the %20 in the link compares as a blank.
    EXPECT_EQ(Opened[0].query(QUrl::FullyDecoded), "subject=Veriscope PV");
    EXPECT_TRUE(T.Op.Messages().empty());
}

TEST_F(AboutTest, MailtoRefusesAnythingButOnePlainAddress)
{
    struct Case {
        const char* Address;
        const char* Url; // "" when refused
    };
    // Outer blanks are trimmed, while dots, plus signs and hyphens stay. The refused texts would
    // add mail fields or a second recipient, contain a blank, or have no @ sign.
    const Case cases[] = {
        { "pv@example.org", "mailto:pv@example.org?subject=Veriscope%20PV" },
        { " first.last+pv@lab-1.example.org ",
            "mailto:first.last+pv@lab-1.example.org?subject=Veriscope%20PV" },
        { "pv@example.org?cc=other@example.org", "" },
        { "pv@example.org&body=x", "" },
        { "a@example.org,b@example.org", "" },
        { "pv example@example.org", "" },
        { "no-at-sign", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        // A refused address gives an empty URL, whose text is the empty string in the table.
        EXPECT_EQ(MailtoUrl(QString::fromLatin1(c.Address), "Veriscope PV").toString(QUrl::FullyEncoded),
            QString::fromLatin1(c.Url));
    }
}

TEST_F(AboutTest, CheckForUpdateButtonRunsTheCheck)
{
    QStringList fetched;
    // Writes the list where the check asked for it. Opening a file does not create folders, so
    // vbTemp must exist before this hook is called.
    Info.Download = [&](const QUrl& from, const QString& to) {
        fetched << from.toString() << to;
        QFile file(to);
        return file.open(QIODevice::WriteOnly)
            && file.write("Veriscope Performance Verification:1.4\r\n") > 0;
    };
    // Queued before the click, since the question is asked and answered while click() is still
    // running.
    T.Op.Answer(ButtonYes);
    frmAbout box(T.Ctx, Info);
    Child<QPushButton>(box, "Command_CheckUpdate_en")->click();

    // One address and one path are added per call, so exactly two entries also prove a single
    // download.
    EXPECT_EQ(fetched,
        (QStringList { "http://127.0.0.1:9/versions.txt", AppData.path() + "/vbTemp/versions.txt" }));
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0].Text, "A newer version  ( 1.4 )  is available.\n\nGoto the Program Homepage for info ?");
    EXPECT_EQ(messages[0].Title, "Current Version: 1.35");
    EXPECT_EQ(Opened, QList<QUrl> { QUrl("https://home.example.org/pv/") });
    EXPECT_TRUE(Child<QPushButton>(box, "Command_CheckUpdate_en")->isEnabled());
}

TEST_F(AboutTest, ToolBoxesPointToTheProgramBoxAndCloseOnEscape)
{
    struct Case {
        const char* Caption;
        // Builds a new box each time, as every round closes the one it used.
        std::function<std::unique_ptr<QDialog>()> Make;
    };
    const Case cases[] = {
        { "About embedded Bustalk", [&] { return std::make_unique<btAboutForm>(T.Ctx, Info); } },
        { "About embedded Error Log Viewer", [&] { return std::make_unique<errAboutForm>(T.Ctx, Info); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        // Both boxes share one operator, so the messages of the first must go before those of the
        // second are counted.
        T.Op.ClearCalls();
        // Escape has to work from either button, even the hidden one; the event is sent directly
        // and needs no real focus.
        for (const char* focus : { "Command_OK", "Command_CheckUpdate" }) {
            SCOPED_TRACE(focus);
            auto box = c.Make();
            EXPECT_EQ(box->windowTitle(), c.Caption);
            // Together with the size check below, this shows there is text before the two line
            // breaks.
            EXPECT_TRUE(Child<QLabel>(*box, "Label_About")->text().endsWith("\n\n"));
            EXPECT_GT(Child<QLabel>(*box, "Label_About")->text().size(), 2);
            EXPECT_EQ(Child<QLabel>(*box, "Label_eMail")->text(), "pv-support@example.org");
            auto* check = Child<QPushButton>(*box, "Command_CheckUpdate");
            EXPECT_EQ(check->text(), "Check for Update");
            // Before show() no child is visible, so only isHidden() tells that the button was
            // hidden on purpose.
            EXPECT_TRUE(check->isHidden());
            EXPECT_EQ(Child<QPushButton>(*box, "Command_OK")->text(), "Close");

            box->show();
            PressEscape(Child(*box, focus));
            EXPECT_FALSE(box->isVisible());
        }

        auto box = c.Make();
        box->show();
        Click(Child(*box, "Label_eMail"));
        const auto messages = T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, "Use mail function on the About form of the main program instead.");
        EXPECT_EQ(messages[0].Style, 64);
        EXPECT_EQ(messages[0].Title, "Email");
        // Unlike the program box, these show a message, open no address and stay open.
        EXPECT_TRUE(Opened.isEmpty());
        EXPECT_TRUE(box->isVisible());
        Child<QPushButton>(*box, "Command_OK")->click();
        EXPECT_FALSE(box->isVisible());
    }
}

} // namespace
