// GoogleTest support for code that opens windows: a fixture that gives every test a
// fresh window layer and turns the layer's failures (a dialog left open by its handler,
// a dialog nobody handles) into test failures.
#pragma once

#include "platform/win/driver.h"

#include <gtest/gtest.h>

namespace win::testing {

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::reset();
        win::onFailure([](const std::string& what) { ADD_FAILURE() << what; });
    }
    void TearDown() override { win::reset(); }
};

}  // namespace win::testing
