// Message boxes, the busy cursor and the message pumps.
#include "baseui_fixture.h"

#include "base/msg.h"
#include "base/ui/msgbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using MsgBoxTest = BaseUiTest;

const UINT kBase = MB_TASKMODAL | MB_SETFOREGROUND;

TEST_F(MsgBoxTest, TypedBoxesGiveTheirStylesAndResults)
{
    HWND owner = CreateWindowExA(0, "HostFrame", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        int (*show)(HWND);
        int answer;
        UINT style;
        int result;
    } cases[] = {
        {"error", [](HWND o) { return iMsgErrorOwner("e", o); }, IDOK, MB_OK | MB_ICONEXCLAMATION, IDOK},
        {"info", [](HWND o) { return iMsgInfoOwner("i", o); }, IDOK, MB_OK | MB_ICONINFORMATION, IDOK},
        {"yes/no default yes", [](HWND o) { return boMsgYesNoOwner("q", 1, o); }, IDYES, MB_YESNO | MB_ICONQUESTION, 1},
        {"yes/no default no", [](HWND o) { return boMsgYesNoOwner("q", 0, o); }, IDNO, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0},
        {"ync no", [](HWND o) { return iMsgYesNoCancelOwner("q", 0, o); }, IDNO, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 0},
        {"ync cancel", [](HWND o) { return iMsgYesNoCancelOwner("q", -1, o); }, IDCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, -1},
        {"ync 5 is yes", [](HWND o) { return iMsgYesNoCancelOwner("q", 5, o); }, IDYES, MB_YESNOCANCEL | MB_ICONQUESTION, 1},
        {"ok/cancel", [](HWND o) { return boMsgOkCancelOwner("q", 0, o); }, IDOK, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 1},
    };
    for (const Case& c : cases) {
        win::clearMessageBoxes();
        win::answerNextMessageBox(c.answer);
        EXPECT_EQ(c.show(owner), c.result) << c.name;
        ASSERT_EQ(win::messageBoxes().size(), 1u) << c.name;
        const win::MessageBoxRecord& box = win::messageBoxes()[0];
        EXPECT_EQ(box.style, c.style | kBase) << c.name;
        EXPECT_EQ(box.caption, "") << c.name;
        EXPECT_EQ(box.owner, owner) << c.name;
    }
}

TEST_F(MsgBoxTest, EverydayFormsShowBoxesOwnedByTheActiveWindow)
{
    HWND frame = CreateWindowExA(0, "HostFrame", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    win::setHostWindow(frame);
    iMsgError("Cannot open x");
    EXPECT_EQ(boMsgYesNo("Sure?", 1), 0) << "unanswered questions give No";
    EXPECT_EQ(iMsgYesNoCancel("Save?", 1), -1) << "unanswered, Cancel";
    ASSERT_EQ(win::messageBoxes().size(), 3u);
    EXPECT_EQ(win::messageBoxes()[0].text, "Cannot open x");
    EXPECT_EQ(win::messageBoxes()[0].owner, frame);
    EXPECT_EQ(win::messageBoxes()[0].style, kBase | MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(win::messageBoxes()[2].style, kBase | MB_YESNOCANCEL | MB_ICONQUESTION);
}

TEST_F(MsgBoxTest, OemSwitchConvertsShortAndLongTexts)
{
    vMsgSetOemText(1);
    std::string longText(200, 'x');
    longText += "\x9B";
    iMsgBox(nullptr, "\x9B" "l", "", MB_OK);
    iMsgBox(nullptr, longText.c_str(), "", MB_OK);
    vMsgSetOemText(0);
    iMsgBox(nullptr, "\x9B", "", MB_OK);
    ASSERT_EQ(win::messageBoxes().size(), 3u);
    EXPECT_EQ(win::messageBoxes()[0].text, "\xF8l");
    EXPECT_EQ(win::messageBoxes()[1].text, std::string(200, 'x') + "\xF8");
    EXPECT_EQ(win::messageBoxes()[2].text, "\x9B");
}

std::string shownFrame()
{
    return sWinCursorName(GetCursor());
}

// The cursor of frame i: frame 0 is the twelfth clock.
std::string frameName(int i)
{
    return "CLOCK" + std::to_string(i == 0 ? 12 : i);
}

// Twelve frames of this many steps still fit the int counter.
constexpr int kMaxPerFrame = (INT32_MAX - 1) / 12;

TEST_F(MsgBoxTest, BusyCursorFrameArithmetic)
{
    struct Case {
        int expected;
        int perFrame;
    } starts[] = {{0, 1}, {11, 1}, {12, 2}, {120, 11}, {-5, 1}, {-100, 1}, {INT32_MIN, 1}, {INT32_MAX, kMaxPerFrame}};
    for (const Case& c : starts) {
        vCursorBusyStart(c.expected);
        EXPECT_EQ(iCursorStepsPerFrame(), c.perFrame) << c.expected;
        vCursorBusyStep();  // never divides by zero
        vCursorBusyEnd();
    }

    HCURSOR before = GetCursor();
    vCursorBusyStart(120);
    EXPECT_EQ(shownFrame(), "CLOCK12");
    vCursorBusyStep();  // counter 0: frame 0 again
    EXPECT_EQ(shownFrame(), "CLOCK12");
    for (int i = 1; i < 11; ++i)
        vCursorBusyStep();
    EXPECT_EQ(shownFrame(), "CLOCK12");
    vCursorBusyStep();  // the twelfth step, counter 11
    EXPECT_EQ(shownFrame(), "CLOCK1");
    vCursorBusyStart(10);  // a second start keeps the first saved cursor
    vCursorBusyEnd();
    EXPECT_EQ(GetCursor(), before);
}

TEST_F(MsgBoxTest, RescalingKeepsTheAnimationInStep)
{
    vCursorBusyStart(120);  // 11 per frame
    for (int i = 0; i < 22; ++i)
        vCursorBusyStep();
    vCursorSetStepsPerFrame(3);  // counter 22 is a multiple of 11: 2 * 3 + 1
    EXPECT_EQ(iCursorStepsPerFrame(), 3);
    EXPECT_EQ(iCursorStepCounter(), 7);
    for (int i = 0; i < 3; ++i)
        vCursorBusyStep();
    vCursorSetStepsPerFrame(0);  // 12; counter 10 is not a multiple of 3: 12 * (3 + 1), then a step
    EXPECT_EQ(iCursorStepsPerFrame(), 12);
    EXPECT_EQ(iCursorStepCounter(), 49);
    vCursorSetStepsPerFrame(-4);
    EXPECT_EQ(iCursorStepsPerFrame(), 1);
    vCursorSetPumpWindow(reinterpret_cast<HWND>(0x10));
    EXPECT_EQ(pCursorPumpWindow(), reinterpret_cast<HWND>(0x10));
    vCursorSetPumpWindow(nullptr);
}

TEST_F(MsgBoxTest, HugeStepsPerFrameKeepTheCounterAndTheFramesInStep)
{
    vCursorBusyStart(0);
    for (int i = 0; i < 10; ++i)
        vCursorBusyStep();
    vCursorSetStepsPerFrame(INT32_MAX);  // counter 10, a multiple of 1: 10 frames on, one step in
    EXPECT_EQ(iCursorStepsPerFrame(), kMaxPerFrame);
    EXPECT_EQ(iCursorStepCounter(), 10 * kMaxPerFrame + 1);
    // A rescale off a frame boundary moves to the next frame and steps onto it; from frame
    // 13 on the counter has passed the int limit and is folded into one period.
    for (int frame = 11; frame <= 14; ++frame) {
        vCursorSetStepsPerFrame(kMaxPerFrame);
        EXPECT_GT(iCursorStepCounter(), 0) << frame;
        EXPECT_EQ(shownFrame(), frameName(frame % 12)) << frame;
    }
}

TEST_F(MsgBoxTest, EscapeIsReportedOnItsReleaseOnly)
{
    EXPECT_EQ(boMsgCheckEscape(), 0);
    win::postKey(VK_ESCAPE);
    EXPECT_EQ(boMsgCheckEscape(), 0);  // the press is dispatched
    EXPECT_EQ(boMsgCheckEscape(), 1);  // the release
    EXPECT_EQ(boMsgPumpOne(), 1);      // the WM_CHAR the press produced
    EXPECT_EQ(boMsgPumpOne(), 0);
    win::postKey('A');
    EXPECT_EQ(iMsgPumpAll(nullptr), 0);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    vCursorBusyStart(0);
    win::postKey(VK_ESCAPE);
    EXPECT_EQ(boCursorBusyStepPump(), 0);
    EXPECT_EQ(boCursorBusyStepPump(), 1);
}

}  // namespace
