#pragma once

#include "about/About.h"

#include <QDialog>

class QLabel;
class QPushButton;
class AboutLink;

// The about box of an embedded tool: a credit line, the contact address
// (which points to the program's own about box for mail) and Close.
class AboutToolForm : public QDialog {
public:
    AboutToolForm(Context& ctx, const AboutInfo& info, const QString& caption, const QString& creditLine,
        QWidget* parent);

    // Label_eMail.
    void EmailClicked();

private:
    Context& Ctx;
};
