// The animated busy cursor.
#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kFrames = 12;
// Frames repeat every kFrames * stepsPerFrame steps and the counter is folded into that
// period when it nears the int limit, so the period itself must stay below INT_MAX.
constexpr int kMaxStepsPerFrame = (INT_MAX - 1) / kFrames;

struct BusyCursor {
    HCURSOR clock[kFrames] = {};
    HCURSOR alt[kFrames] = {};
    HCURSOR saved = nullptr;
    int busy = 0;
    int useAlt = 0;
    int stepsPerFrame = 1;  // never below 1: it divides the counter
    int counter = 0;
    HWND pumpWindow = nullptr;
};

BusyCursor g;

// Shows frame index mod 12 of the current set; outside a busy period shows nothing and
// gives the saved cursor.
HCURSOR showFrame(int index)
{
    if (!g.busy)
        return g.saved;
    HCURSOR* frames = g.useAlt ? g.alt : g.clock;
    return SetCursor(frames[index % kFrames]);
}

void start(int expectedSteps, int alt)
{
    g.busy = 1;
    g.useAlt = alt;
    g.counter = 0;
    // A negative expectation gives 1, never 0 or less: the period divides the counter.
    g.stepsPerFrame = std::clamp(expectedSteps / kFrames + 1, 1, kMaxStepsPerFrame);
    HCURSOR previous = showFrame(0);
    if (!g.saved)
        g.saved = previous;
}

// Keeps a counter that has grown past int range on the same frame: frames repeat every
// 12 * stepsPerFrame steps.
int fold(int64_t counter)
{
    if (counter <= INT_MAX - 1)
        return static_cast<int>(counter);
    int64_t period = static_cast<int64_t>(kFrames) * g.stepsPerFrame;
    return static_cast<int>(counter % period);
}

}  // namespace

void vCursorLoadAll()
{
    HINSTANCE module = pDlgGetInstance();
    char name[16];
    for (int i = 0; i < kFrames; ++i) {
        std::snprintf(name, sizeof name, "Clock%d", i == 0 ? 12 : i);
        g.clock[i] = LoadCursorA(module, name);
        std::snprintf(name, sizeof name, "HClock%d", i == 0 ? 12 : i);
        g.alt[i] = LoadCursorA(module, name);
    }
    g.saved = nullptr;
    g.busy = 0;
    g.useAlt = 0;
    g.pumpWindow = nullptr;
}

void vCursorFreeAll()
{
    for (int i = 0; i < kFrames; ++i) {
        if (g.clock[i])
            DestroyCursor(g.clock[i]);
        if (g.alt[i])
            DestroyCursor(g.alt[i]);
        g.clock[i] = nullptr;
        g.alt[i] = nullptr;
    }
    g.busy = 0;
}

void vCursorBusyStart(int expectedSteps)
{
    start(expectedSteps, 0);
}

void vCursorBusyStartAlt(int expectedSteps)
{
    start(expectedSteps, 1);
}

void vCursorBusyStep()
{
    int c = g.counter;
    g.counter = fold(static_cast<int64_t>(c) + 1);
    if (c % g.stepsPerFrame == 0)
        showFrame(((c + 1) / g.stepsPerFrame) % kFrames);
}

int boCursorBusyStepPump()
{
    vCursorBusyStep();
    return boMsgCheckEscape();
}

void vCursorSetStepsPerFrame(int n)
{
    if (n == 0)
        n = kFrames;
    n = std::clamp(n, 1, kMaxStepsPerFrame);
    int s = g.stepsPerFrame;
    int64_t c = g.counter;
    g.stepsPerFrame = n;
    if (c % s == 0) {
        g.counter = fold((c / s) * n + 1);
    } else {
        g.counter = fold(static_cast<int64_t>(n) * (c / s + 1));
        vCursorBusyStep();
    }
}

void vCursorBusyEnd()
{
    if (g.saved)
        SetCursor(g.saved);
    g.saved = nullptr;
    g.busy = 0;
}

void vCursorSetPumpWindow(HWND hwnd)
{
    g.pumpWindow = hwnd;
}

int iCursorStepsPerFrame()
{
    return g.stepsPerFrame;
}

int iCursorStepCounter()
{
    return g.counter;
}

HWND pCursorPumpWindow()
{
    return g.pumpWindow;
}
