// The open file of a user format, in the context's formatState from open to close.
#pragma once

#include <cstdio>
#include <string>

#include "core/stream.h"

struct UsrFmtFile {
    FILE *out = nullptr;      // writing context
    TextReader *in = nullptr; // reading context
    std::string path;         // names the file in messages
    bool failureReported = false;  // a write entry already said that writing failed
};
