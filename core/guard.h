// The boundary of the exported interface: nothing C++ crosses it. Every export runs
// its body through cnvGuard, which turns an escaping exception into the export's
// failure value.
#pragma once

template <class R, class F>
R cnvGuard(R failure, F &&body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <class F>
void cnvGuardVoid(F &&body) {
    try {
        body();
    } catch (...) {
    }
}
