#pragma once

#include "about/AboutToolForm.h"

// The error-log viewer's about box.
class errAboutForm : public AboutToolForm {
public:
    errAboutForm(Context& ctx, const AboutInfo& info, QWidget* parent = nullptr);
};
