#pragma once

#include "core/Operator.h"

class QWidget;

// The program's file and printer dialogs: shows the dialog the request
// describes, modally, and fills in the results (the chosen file's full path,
// or the chosen printer and copies). With MakeDefaultPrinter the chosen
// printer becomes the user's default printer. False when cancelled.
bool ShowCommonDialog(DialogRequest& request, QWidget* parent);
