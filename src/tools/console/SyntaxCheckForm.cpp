/*
 * Builds a small fixed-size modal dialog of three exclusive radio buttons and reports the checked
 * one as a method number. Each button sits in Options at its method plus one, so the constructor
 * adds one to pick the initial button and Method() takes it off again. Closing only accepts the
 * dialog; the choice is read through Method().
 */
#include "tools/console/SyntaxCheckForm.h"

#include "ui/Twips.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

SyntaxCheckForm::SyntaxCheckForm(int address, int method, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyntaxCheckForm"));
    setWindowTitle(QString());
    setModal(true);

    // Without the closing blank: the frame's title box is measured a pixel
    // short of it.
    auto* frame = new QGroupBox(
        QStringLiteral(" Syntax Checking for device at address ") + QString::number(address), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    PlaceTwips(frame, 120, 60, 6600, 1500);
    auto* group = new QButtonGroup(this);
    // Top to bottom: None, serial poll, status registers; index = method + 1.
    const struct {
        int Index;
        const char* Caption;
        int Top;
    } rows[] = {
        { 1, "None", 330 },
        { 0, "Serial Poll Method (older instruments, e.g. TM5000, 11k)", 690 },
        { 2, "Status Registers Method (IEEE 488.2 compatible instruments e.g. TDS's)", 1050 },
    };
    // Row order sets the tab order, while Index picks the slot in Options, so the two may differ.
    for (const auto& row : rows) {
        auto* option = new QRadioButton(QString::fromLatin1(row.Caption), frame);
        option->setObjectName(QStringLiteral("SyntaxCheckMethod_%1").arg(row.Index));
        PlaceTwips(option, 180, row.Top, 6300, 300);
        group->addButton(option, row.Index);
        Options[row.Index] = option;
    }
    // Only the sign of the method counts: 5 checks button 2 and -7 button 0, so Options is never
    // indexed out of range.
    const int selected = method < 0 ? 0 : method > 0 ? 2 : 1;
    Options[selected]->setChecked(true);

    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("Close_Button"));
    PlaceTwips(close, 2880, 1680, 1080, 375);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(TwipsToPixelsX(6840), TwipsToPixelsY(2200));

    if (parent) {
        const QPoint corner = parent->frameGeometry().topLeft();
        move(corner.x() + TwipsToPixelsX(60), corner.y() + TwipsToPixelsY(1560));
    }
}

int SyntaxCheckForm::Method() const
{
    for (int index = 0; index < 3; ++index) {
        if (Options[index]->isChecked())
            return index - 1;
    }
    // With no button checked the answer equals that of None.
    return 0;
}
