#pragma once

#include "about/About.h"

#include <QDialog>

class QLabel;
class QPushButton;
class AboutLink;

// The program's about box: what the program does and needs, version and
// date, the contact address and the update check. The separator is a
// control of the separately delivered EtchlineControl library; when that
// can't be loaded the box opens without it.
class frmAbout : public QDialog {
public:
    frmAbout(Context& ctx, const AboutInfo& info, QWidget* parent = nullptr);

    // The separator, or nullptr when its library was not available.
    QWidget* Etchline1() const { return Separator; }

    // Command_CheckUpdate_en.
    void CheckUpdate();
    // lblEmail.
    void MailContact();

private:
    void PlaceEmailLink();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Context& Ctx;
    AboutInfo Info;
    QWidget* Separator = nullptr;
    QLabel* Disclaimer = nullptr;
    AboutLink* Email = nullptr;
    QPushButton* CheckButton = nullptr;
};
