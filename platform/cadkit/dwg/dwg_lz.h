// The two LZ77 variants of DWG files: R2004 (also R2010 to R2018) and R2007.
//
// Both decode a whole compressed block into out (cleared first) and never read outside
// src nor produce more than capacity bytes: a block that would is refused, as is a
// back-reference to before the start of the output and a block that ends inside an
// instruction. Errors are OdError(eMalformedDwg) naming where (the section and page the
// caller names) and what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cadkit/odrx.h"

// The R2004 variant: a first literal run, then instructions of a back-reference and a
// literal run each, up to the end mark 0x11, which is required.
CADKIT_API void dwgDecompressR2004(std::string_view src, size_t capacity, std::vector<uint8_t> &out,
                                   const std::string &where);

// The R2007 variant: literal runs stored in a shuffled byte order, each followed by one or
// more back-references; the block ends with its input.
CADKIT_API void dwgDecompressR2007(std::string_view src, size_t capacity, std::vector<uint8_t> &out,
                                   const std::string &where);
