// Message boxes, the animated busy cursor and the message pumps.
//
// Every box is task-modal with an empty caption and MB_SETFOREGROUND; the forms without
// an owner take GetActiveWindow(). The four everyday forms (iMsgError, vMsgInfo,
// boMsgYesNo, iMsgYesNoCancel) are declared in base/msg.h: vMsgBoxInstall makes them
// show these boxes. Callers pass texts that already went through the host's text lookup.
//
// The busy cursor animates twelve clock frames: a long scan starts it with the number of
// steps it expects, steps it once per object and ends it, which restores the cursor
// that was current before the first start.
#pragma once

#include "platform/win/win32.h"

// Makes the boxes below the sink of base/msg.h (call once when the module starts).
void vMsgBoxInstall();

// The box core: MessageBoxA with MB_SETFOREGROUND added; text converted from OEM to ANSI
// first when the OEM-text switch is on. 2 (IDCANCEL) without a box when the conversion
// buffer cannot be had.
int iMsgBox(HWND owner, const char* text, const char* caption, UINT style);
int iMsgErrorOwner(const char* text, HWND owner);
int iMsgInfoOwner(const char* text, HWND owner);
int boMsgYesNoOwner(const char* text, int defaultYes, HWND owner);
// 1 Yes, 0 No, -1 Cancel; defaultButton 0 makes No the default, -1 Cancel, else Yes.
int iMsgYesNoCancelOwner(const char* text, int defaultButton, HWND owner);
int boMsgOkCancel(const char* text, int defaultOk);
int boMsgOkCancelOwner(const char* text, int defaultOk, HWND owner);
void vMsgSetOemText(int on);

// Busy cursor (module-wide state; the module instance comes from vDlgSetInstance).
void vCursorLoadAll();
void vCursorFreeAll();
void vCursorBusyStart(int expectedSteps);
void vCursorBusyStartAlt(int expectedSteps);
void vCursorBusyStep();
int boCursorBusyStepPump();
// n = 0 means 12; a negative n counts as 1, a huge one as (INT_MAX - 1) / 12.
void vCursorSetStepsPerFrame(int n);
void vCursorBusyEnd();
void vCursorSetPumpWindow(HWND hwnd);
// The state as it stands, for diagnostics and tests.
int iCursorStepsPerFrame();
int iCursorStepCounter();
HWND pCursorPumpWindow();

// Message pumps.
int boMsgCheckEscape();  // 1 for an Esc key release taken from the queue
int boMsgPumpOne();      // 1 when a message was handled
int iMsgPumpAll(HWND hwnd);
