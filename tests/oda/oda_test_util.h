#pragma once
// What the tests of both CAD-kit rows share.
#include <gtest/gtest.h>

#include <string>

#include "core/filter.h"
#include "formats/survey/survey_test_util.h"

namespace oda_test {

// The object filter acts in attribute modes 3 (all) and 1 (a selection) only: with a
// filter that leaves out lines whose field holds value, read (a context and the drawing)
// gives one line of the two in those modes and both without attributes.
template <class Read>
void expectFilterActsInModes1And3(const char *fieldName, const char *value, Read read) {
    using survey_test::Context;
    struct Case {
        int mode;
        int lines;
    } cases[] = {{kAttrModeAll, 1}, {kAttrModeSelection, 1}, {kAttrModeNone, 2}};
    for (const Case &c : cases) {
        Context rd(false);
        Profile *profile = rd->currentProfile;
        profile->filter = pGrFilterNew();
        profile->useFilter = 1;
        GrFilterPart *part = pGrFilterPart(profile->filter, kHv2grKindLine);
        boGr_FilterSetActive(part, 1);
        boGr_FilterSetExclude(part, 1);
        vGr_FilterSetFieldName(part, fieldName);
        boGr_FilterAddToList(part, value, "");
        if (c.mode == kAttrModeSelection) survey_test::chooseAttribute(rd, fieldName, kHv2grKindLine);
        profile->attrMode = c.mode;
        ASSERT_EQ(read(rd), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines) << c.mode;
    }
}

}  // namespace oda_test
