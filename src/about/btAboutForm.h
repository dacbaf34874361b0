#pragma once

#include "about/AboutToolForm.h"

// The Bustalk console's about box.
class btAboutForm : public AboutToolForm {
public:
    btAboutForm(Context& ctx, const AboutInfo& info, QWidget* parent = nullptr);
};
