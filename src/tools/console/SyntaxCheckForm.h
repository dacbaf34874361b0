#pragma once

#include <QDialog>
#include <array>

class QRadioButton;

// The small dialog that picks the syntax-check method of the selected
// device. The console applies the choice when "&Close" ends the dialog.
class SyntaxCheckForm : public QDialog {
    Q_OBJECT
public:
    // `method`: -1 serial poll, 0 none, 1 status registers.
    SyntaxCheckForm(int address, int method, QWidget* parent = nullptr);

    // The method chosen now.
    int Method() const;
    // The option with this index (method + 1): 0 serial poll, 1 none,
    // 2 status registers.
    QRadioButton* MethodOption(int index) const { return Options[index]; }

private:
    std::array<QRadioButton*, 3> Options {};
};
