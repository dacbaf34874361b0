/*
 * Finds captions that do not fit their widgets. The window is shown first so that its layout
 * settles; then each visible child goes to the check for its kind, which works out the room left
 * for text and compares it with the size the text needs in the widget's font. Misfits are added as
 * readable lines to one shared list, and an empty list means that all checked captions fit. A
 * picture of the window can be saved along the way.
 */
#include "support/CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <cmath>

namespace {

// Falls back to the class name, so a widget without an object name can still be told from others
// in a report.
QString NameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString Describe(const QWidget* w, const QString& text, QSize needs, QSize has)
{
    return QStringLiteral("%1 \"%2\": needs %3x%4 px, has %5x%6")
        .arg(NameOf(w), text)
        .arg(needs.width())
        .arg(needs.height())
        .arg(has.width())
        .arg(has.height());
}

// The box a text needs: its widest line as drawn, and the height of its
// lines from the top of the first to the lowest descent of the last. The
// height uses the font's exact figures: the rounded ones add a pixel below
// that no glyph reaches, and a box the layout sized to one line (195 twips
// of the 8-point font) still holds the whole line.
QSize TextSize(const QFont& font, const QString& text, int flags = 0)
{
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.size(Qt::TextSingleLine | flags, line).width());
    // The first line counts with its ascent and the last with its descent, with full line spacing
    // between. Taking off 0.01 before rounding up absorbs tiny calculation errors: 13.004 gives 13
    // and not 14, while 13.2 still gives 14.
    const double height = (lines.size() - 1) * exact.lineSpacing() + exact.ascent() + exact.descent();
    return QSize(width, int(std::ceil(height - 0.01)));
}

bool Fits(QSize needs, QSize has)
{
    return needs.width() <= has.width() && needs.height() <= has.height();
}

void CheckLabel(const QLabel* label, QStringList& clipped)
{
    // Rich text is left out because its tags would be measured as if they were drawn.
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
        return;
    // The frame is already outside this rectangle; the margin goes off all four sides and the
    // indent off the left. A content width of 100 px with margin 2 and indent 5 leaves 96, then 91
    // px for the text.
    QRect box = label->contentsRect();
    const int margin = label->margin();
    box.adjust(margin, margin, -margin, -margin);
    if (label->indent() > 0)
        box.setLeft(box.left() + label->indent());
    // A wrapping label is measured the way it draws, in its own width.
    const QSize needs = label->wordWrap() ? QFontMetrics(label->font())
                                                .boundingRect(QRect(0, 0, box.width(), 100000),
                                                    int(label->alignment()) | Qt::TextWordWrap, label->text())
                                                .size()
                                          : TextSize(label->font(), label->text());
    if (!Fits(needs, box.size()))
        clipped << Describe(label, label->text(), needs, box.size());
}

// Push buttons, check boxes and radio buttons ask the style for the area left beside frame or
// indicator. Any other kind of button is given its whole rectangle.
void CheckButton(QAbstractButton* button, QStringList& clipped)
{
    if (button->text().isEmpty())
        return;
    QStyle* style = button->style();
    QRect box;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        QStyleOptionButton option;
        // This fills in only what all widgets share, such as rectangle, font and state. The text
        // and the default flag are added by hand, as a style may use them when it lays out the
        // contents.
        option.initFrom(push);
        option.text = push->text();
        option.features = push->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        box = style->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    } else if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const auto element
            = qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        box = style->subElementRect(element, &option, button);
    } else {
        box = button->rect();
    }
    // The ampersand that marks a shortcut key is not drawn, so the flag keeps it out of the width.
    const QSize needs = TextSize(button->font(), button->text(), Qt::TextShowMnemonic);
    if (!Fits(needs, box.size()))
        clipped << Describe(button, button->text(), needs, box.size());
}

void CheckGroup(const QGroupBox* group, QStringList& clipped)
{
    if (group->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    // The style places the title by its text and alignment, so both have to be in the option
    // before it is asked for the label's rectangle.
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = group->alignment();
    const QRect label
        = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The title may not run past the group's own edges.
    const QRect inside = group->rect().intersected(label);
    const QSize needs = TextSize(group->font(), group->title(), Qt::TextShowMnemonic);
    if (!Fits(needs, inside.size()))
        clipped << Describe(group, group->title(), needs, inside.size());
}

void CheckList(const QListWidget* list, QStringList& clipped)
{
    // Every row shows whole, with no sideways scrolling: the text plus the
    // margin the item view keeps on each side of it.
    const QSize has = list->viewport()->size();
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        // Only the width grows by the margins: with a focus margin of 2 and no spacing, `margin`
        // is 3 and the row needs 6 px more than its text. The height is compared with the whole
        // viewport, so a list that scrolls up and down still passes.
        const QSize needs = TextSize(list->font(), text) + QSize(2 * margin + 2 * list->spacing(), 0);
        if (!Fits(needs, has))
            clipped << Describe(list, text, needs, has);
    }
    if (list->horizontalScrollBar()->isVisible())
        clipped << QStringLiteral("%1: scrolls sideways").arg(NameOf(list));
}

} // namespace

QStringList ClippedCaptions(QWidget* window, const QString& name)
{
    // Sizes are final only once the window has been shown and the pending layout events have run;
    // measured earlier, the widgets could still have provisional sizes.
    window->show();
    QCoreApplication::processEvents();
    // Pictures are saved only when this variable names a folder, which is created if needed. Each
    // window is stored there under `name`.
    const QByteArray shots = qgetenv("VERISCOPE_LAYOUT_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        window->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(name + QStringLiteral(".png")));
    }
    QStringList clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Passes over what is hidden inside the window, such as pages not in front, whose sizes
        // may never have been laid out.
        if (!w->isVisibleTo(window))
            continue;
        // A widget gets the check of the first kind it matches, and kinds not listed here are not
        // checked.
        if (auto* label = qobject_cast<QLabel*>(w))
            CheckLabel(label, clipped);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            CheckButton(button, clipped);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            CheckGroup(group, clipped);
        else if (auto* list = qobject_cast<QListWidget*>(w))
            CheckList(list, clipped);
    }
    return clipped;
}
