/*
 * Puts what a reader noticed about a file's code page into the read's ledger as notes, escaping
 * the name as the file spells it so that its control bytes stay visible in the message.
 */
#include "formats/cadgis/common/read_notes.h"

#include <fmt/format.h>

#include "core/roads.h"

void vCadgisNoteCodePage(CnvLedger &ledger, const std::string &unknown, size_t lost) {
    if (!unknown.empty())
        ledger.note(strCnvMessage("the code page %s is not known; its texts are taken as they are",
                          strCadgisShown(unknown).c_str()));
    if (lost > 0)
        ledger.note(strCnvMessageN(static_cast<int>(lost), "%d letter that the ANSI code page cannot hold became '?'",
                                   "%d letters that the ANSI code page cannot hold became '?'"));
}

std::string strCadgisShown(std::string_view text) {
    std::string out;
    for (char c : text) {
        // With a signed char, bytes from 0x80 up would be negative and count as below 0x20;
        // unsigned, they pass through unchanged.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            out += fmt::format("\\x{:02X}", b);
        else
            out += c;
    }
    return out;
}
