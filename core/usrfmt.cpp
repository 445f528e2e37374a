// The core's own part of user-defined text formats: the lookup by id. Loading, reading
// and writing live in userformats/, the dialogs in ui/userformats/.
#include "core/usrfmt.h"

UserFormat *pUsrFmtFind(ConverterContext *ctx, int id) {
    if (!ctx) return nullptr;
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (uf->id == id) return uf;
    }
    return nullptr;
}
