#include "ui/LayoutFonts.h"

#include <QApplication>
#include <QFont>

void UseLayoutFonts()
{
    struct Substitute {
        const char* Name;
        const char* Font;
    };
    // MS Sans Serif has no metric twin; Arial's widths are the closest and
    // were what the layout's buttons and labels were sized against.
    static const Substitute substitutes[] = {
        { "MS Sans Serif", "Liberation Sans" },
        { "Microsoft Sans Serif", "Liberation Sans" },
        { "Arial", "Liberation Sans" },
        { "Helvetica", "Liberation Sans" },
        { "Arial Narrow", "Liberation Sans Narrow" },
        { "Times New Roman", "Liberation Serif" },
        { "Times", "Liberation Serif" },
        { "Courier New", "Liberation Mono" },
        { "Courier", "Liberation Mono" },
    };
    for (const Substitute& s : substitutes)
        QFont::insertSubstitution(QString::fromLatin1(s.Name), QString::fromLatin1(s.Font));
    QFont font(LayoutSansFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(LayoutSansPoints);
    QApplication::setFont(font);
}
