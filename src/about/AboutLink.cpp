/*
 * A label styled as a link that runs OnClick on a left click or on Space or Return. OnClick may
 * stay empty; it is tested first because calling an empty std::function throws.
 */
#include "about/AboutLink.h"

#include <QKeyEvent>
#include <QMouseEvent>

AboutLink::AboutLink(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    setPalette(p);
}

void AboutLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
    QLabel::mouseReleaseEvent(event);
}

void AboutLink::keyPressEvent(QKeyEvent* event)
{
    // Returning here keeps the key from reaching the dialog, where Return would press the default
    // button.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && OnClick) {
        OnClick();
        return;
    }
    QLabel::keyPressEvent(event);
}
