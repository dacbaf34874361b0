#pragma once

#include <QLabel>
#include <functional>

// A label that acts on a click, shown like a link.
class AboutLink : public QLabel {
public:
    explicit AboutLink(const QString& text, QWidget* parent = nullptr);

    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
