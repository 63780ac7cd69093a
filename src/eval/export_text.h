#pragma once
// The month view's export: the month shown, with the channels shown, to a
// text file named by the user.

class TEvalQuarterList;

// Asks for the name (and before overwriting), writes the file, plays the
// export tone and reports a failure with the system's error number.
void ExportText(const TEvalQuarterList& list);
