#pragma once

#include <QDialog>

class QLineEdit;

// Asked once per program start, before the first test: who runs the tests
// and why. The name is remembered for the next start (setting
// "OperatorName"); the comment is for this session's runs only.
class OperatorForm : public QDialog {
    Q_OBJECT
public:
    explicit OperatorForm(const QString& name, QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return Name; }
    QLineEdit* CommentEdit() const { return Comment; }
    QString OperatorName() const;
    QString CommentText() const;

private:
    QLineEdit* Name = nullptr;
    QLineEdit* Comment = nullptr;
};

// The name the form offers: the remembered one, else the login name.
QString RememberedOperator();
void RememberOperator(const QString& name);
