// The module's message boxes, behind a replaceable sink.
//
// Every caller shows its messages through these four operations. They hand the text to
// the installed sink; the default sink shows nothing and never blocks: it writes the
// text to the log file when one is named and returns the default answer. The user
// interface installs a sink of real boxes with pMsgSetSink, and callers never change.
// Every text shown is also kept (the last kMsgKeep of them) for tests and diagnostics.
#pragma once

#include <string>

enum MsgKind : int {
    kMsgError = 0,        // OK box with the exclamation icon
    kMsgInfo = 1,         // OK box with the information icon
    kMsgYesNo = 2,        // Yes/No question; answer 1 Yes, 0 No
    kMsgYesNoCancel = 3,  // Yes/No/Cancel question; answer 1 Yes, 0 No, -1 Cancel
};

// A sink shows text as a box of kind and returns the answer: for kMsgError the box's
// result (1 for OK), for the questions 1, 0 or -1 as above. defaultAnswer is the answer
// of the default button (1 for the OK boxes).
using MsgSink = int (*)(int kind, const char *text, int defaultAnswer);

// The error box; the result (1 for OK) is ignored by callers.
int iMsgError(const char *text);

// The information box.
void vMsgInfo(const char *text);

// The Yes/No question: 1 for Yes. The default button is Yes when defaultYes is not 0.
int boMsgYesNo(const char *text, int defaultYes);

// The Yes/No/Cancel question: 1 Yes, 0 No, -1 Cancel. defaultButton 0 makes No the
// default, -1 Cancel, any other value Yes.
int iMsgYesNoCancel(const char *text, int defaultButton);

// text with every control character but the line break and the tab written as "\xHH",
// so that bytes a message quotes from a file never act on a terminal.
std::string strMsgEscapeControls(const char *text);

// Installs sink (null: the default sink) and returns the one installed before.
MsgSink pMsgSetSink(MsgSink sink);

// The default sink: logs the text when a log file is named and returns defaultAnswer.
int iMsgDefaultSink(int kind, const char *text, int defaultAnswer);

// How many texts were kept.
inline constexpr int kMsgKeep = 32;

// Number of messages shown since the last vMsgClearShown.
int iMsgShownCount();

// The text of the message shown back messages ago (0: the last one); "" when none.
std::string strMsgShown(int back = 0);

// The kind of that message; -1 when none.
int iMsgShownKind(int back = 0);

// Forgets the kept texts and resets the count.
void vMsgClearShown();
