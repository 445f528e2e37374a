// What the core knows of user-defined text formats: four members of each definition
// and the operations it calls. The definitions themselves (their fields, reader,
// writer and dialogs) belong to the user-format subsystem, which extends UserFormat.
#pragma once

#include "core/context.h"

inline constexpr int kUsrFmtNameSize = HV2CNV_FORMAT_NAME_SIZE;
inline constexpr int kUsrFmtExtSize = 24;

struct UserFormat {
    UserFormat *next;
    int id;                         // n of its section "format_%i" of cnvusrdef.ini
    char name[kUsrFmtNameSize];     // display name, cut when loaded
    char extension[kUsrFmtExtSize]; // its single extension, as stored
    int readOnly;                   // loaded from the system folder
};

// Loads the read-only definitions of systemUserDefPath, then those of userDefPath,
// appending them to ctx->userFormats; 1 when any was loaded.
int boUsrFmtLoadAll(ConverterContext *ctx);
// Frees every definition and empties the list.
void vUsrFmtFreeAll(ConverterContext *ctx);
// The user format with that id, null.
UserFormat *pUsrFmtFind(ConverterContext *ctx, int id);
// The layout dialog of a user format: 1 when it ended with OK and was saved.
int boUsrFmtShowLayoutDialog(ConverterContext *ctx, UserFormat *format);

// The entries every user format gets; they find the format by currentFormatId.
int boUsrFmtOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boUsrFmtClose(ConverterContext *ctx);
int boUsrFmtRead(ConverterContext *ctx);
int boUsrFmtWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
