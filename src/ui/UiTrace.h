#pragma once
// A line per notification, hot-control and focus change, appended to the file
// named by PERICONF_UI_TRACE. Black-box tests read it to see what a person's
// input did inside the running program; without the variable nothing is written.
#include "ui/UiDefs.h"

namespace ui {

bool TraceEnabled();
// "notify <type> <sender name>"
void TraceNotify(const TNotifyUI& msg);
// "<what> <control name>", e.g. "hot btn_kb" or "focus Edit_Macro_Time".
void TraceControl(const char* what, CControlUI* control);
// Any other line ("paint 990x690").
void TraceLine(const std::string& line);

} // namespace ui
