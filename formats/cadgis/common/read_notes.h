// What the readers of the CAD and GIS formats share for the read's one message (the
// context's ledger, core/ledger.h): the notes on a code page a file names, and a file's
// bytes as a message shows them.
#pragma once

#include <string>
#include <string_view>

#include "core/ledger.h"

// The notes of a code page the file names: one we cannot convert (unknown, as the file
// spells it; "" for none), and letters the ANSI page cannot hold.
void vCadgisNoteCodePage(CnvLedger &ledger, const std::string &unknown, size_t lost);

// A file's bytes for a message: control characters and DEL shown as \xNN.
std::string strCadgisShown(std::string_view text);
