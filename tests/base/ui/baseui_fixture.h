// A fresh window layer with the module attached as the module attaches itself: its
// instance with the twelve clock cursors, the busy cursor loaded, the message boxes
// installed behind base/msg.h.
#pragma once

#include "base/msg.h"
#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"
#include "platform/win/testing.h"

#include <string>

class BaseUiTest : public win::testing::LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        module = pWinModuleRegister("hv2cnv-test");
        for (int i = 1; i <= 12; ++i)
            boWinModuleAddCursor(module, ("CLOCK" + std::to_string(i)).c_str());
        vDlgSetInstance(module);
        vCursorLoadAll();
        vMsgBoxInstall();
    }
    void TearDown() override
    {
        vCursorBusyEnd();
        vCursorFreeAll();
        pMsgSetSink(nullptr);
        LayerTest::TearDown();
    }
    HINSTANCE module = nullptr;
};
