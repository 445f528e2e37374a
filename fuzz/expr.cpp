// The expression compiler and evaluator: each line of the input is an expression
// (without the leading "="), checked, compiled and evaluated on one engine, with
// variables from a list of attributes, into a full and a cut result buffer.
#include "fuzz/reader_road.h"

#include "core/attrlist.h"
#include "xref/expr.h"

namespace {

// More lines add little but time: the engine's state is what a table gives it.
constexpr int kMaxLines = 32;

AttributeList *variables() {
    AttributeList *attrs = pAttrListNew(8);
    boAttrListAdd(attrs, "A", "4", 1);
    boAttrListAdd(attrs, "B C", "-2.5", 1);
    boAttrListAdd(attrs, "B", "not a number", 1);
    boAttrListAdd(attrs, "H", "1e308", 1);
    boAttrListAdd(attrs, "E", "", 1);
    return attrs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static AttributeList *const attrs = variables();
    const std::string input(reinterpret_cast<const char *>(data), size);
    ExpressionEngine *engine = pExprEngineNew();
    size_t begin = 0;
    for (int line = 0; line < kMaxLines && begin <= input.size(); ++line) {
        size_t end = input.find('\n', begin);
        if (end == std::string::npos) end = input.size();
        const std::string text = input.substr(begin, end - begin);
        begin = end + 1;
        boExprCheck(engine, text.c_str());
        const int index = iExprCompile(engine, text.c_str());
        char full[64], cut[3];
        boExprEvaluate(engine, index, attrs, full, sizeof full);
        boExprEvaluate(engine, index, line % 2 ? attrs : nullptr, cut, sizeof cut);
        for (int e = 0; e < iExprGetErrorCount(engine); ++e)
            if (!sExprGetErrorMessage(engine, e)) fuzz::fail("error %d has no message", e);
        if (line % 4 == 3) vExprClearErrors(engine);
    }
    vExprEngineFree(engine);
    return 0;
}
