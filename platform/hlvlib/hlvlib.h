// Host utility library: sectioned ini files and the lookup of user-visible texts.
//
// A flat C interface over opaque handles, exported with default visibility so the
// module reaches it as it reaches the host's own library.
//
// Ini files (rules of this library):
// - The file is a sequence of "[section]" lines and "key=value" lines. Written with no
//   blanks around '=' and every line ending in CR LF; read with CR LF, LF or lone CR.
// - Sections and keys keep file order; a new section or key is appended at the end of
//   its list. Section and key names compare case-insensitively with Windows-1252 case
//   folding (never the process locale); the spelling first written is kept.
// - Values are bytes: raw Windows-1252, quotes and backslashes are kept exactly as
//   written and read back exactly. A CR or LF inside a value is stored as a blank so a
//   value can never inject a line. Blanks around a key name are ignored when reading.
// - Lines inside a section that are not "key=value" lines (comments) are kept in place
//   when the file is saved again; empty lines are dropped.
// - A handle has one current section; the entry functions act on it. With no current
//   section the readers give the default and the writers do nothing.
// - Opening for writing creates the file when it is missing (null when it cannot be
//   created). Closing a writing handle saves: the text goes to a temporary file beside
//   the target, which then replaces the target by rename, so a crash never leaves half
//   a settings file. A reading handle never writes.
// - A section emptied by vHlvInifClearSection, or created by boHlvInifSetSection and
//   never given a key, is dropped when the file is saved; other sections are kept.
// - Every buffer is filled bounded and terminated: at most size-1 bytes and a NUL;
//   a size of 0 or less leaves the buffer untouched.
// - Integer and double values are read in the C locale: blanks, an optional sign and
//   digits (doubles also with '.' and an exponent), anything after them ignored; a
//   value that does not start with a number gives the default, an integer beyond 32
//   bits the nearest 32-bit limit. Doubles are written in the shortest text that reads
//   back to the same value.
//
// Texts: sHlvPoGetText returns its argument unchanged unless a translation table was
// installed with vHlvPoSetTranslations; then a text found in the table (exact byte
// match) gives its translation. Tables are installed at start-up, not while texts are
// being looked up from other threads.
#pragma once

#if !defined(HLVLIB_API)
#define HLVLIB_API __attribute__((visibility("default")))
#endif

#include "platform/hlvlib/lv.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Inif Inif;

// Opens path for reading (forWriting 0) or for writing (1). Null when the file cannot
// be read (reading) or cannot be created (writing), and for a path that names anything
// but a regular file (a folder, a device, a FIFO), with errno saying why; callers then
// keep their defaults. A file that is no ini text (UTF-16, or a control byte such as NUL
// in it: a damaged, half-written or binary file) is null in both modes with errno EILSEQ,
// so it is never written over with what could not be read of it.
HLVLIB_API Inif* pHlvInifOpen(const char* path, int forWriting);
// Saves a writing handle's contents (see above) and frees the handle; null is ignored.
// A save that fails here goes unnoticed: callers that must know call boHlvInifSave first.
HLVLIB_API void vHlvInifClose(Inif* ini);
// Saves a writing handle's contents now, as the close would. 1 when they are on disk (a
// reading handle, or one without changes, has nothing to save); 0 when the file could
// not be written (it is then left as it was) or for a null handle. The handle stays
// open; the close saves only what changes after.
HLVLIB_API int boHlvInifSave(Inif* ini);

// Makes a section current. 1 when found; on a writing handle a missing section is
// created (1); on a reading handle 0 and no section is current. A name that is empty
// or holds ']', CR or LF is refused (0).
HLVLIB_API int boHlvInifSetSection(Inif* ini, const char* section);
// Walk the sections in file order: 1 and the next section current, 0 after the last.
HLVLIB_API int boHlvInifGetFirstSection(Inif* ini);
HLVLIB_API int boHlvInifGetNextSection(Inif* ini);
// The current section's name ("" when none).
HLVLIB_API void vHlvInifGetSectionName(Inif* ini, char* buffer, int size);

// 1 when key exists in the current section and buffer gets its value; otherwise 0 and
// buffer gets def (null def counts as "").
HLVLIB_API int boHlvInifGetEntry(Inif* ini, const char* key, const char* def, char* buffer, int size);
// The same for a named section; the current section does not change.
HLVLIB_API int boHlvInifGetStr(Inif* ini, const char* section, const char* key, const char* def,
                               char* buffer, int size);
HLVLIB_API int iHlvInifGetInt(Inif* ini, const char* key, int def);
HLVLIB_API double dHlvInifGetDouble(Inif* ini, const char* key, double def);
// Walk the keys of the current section in file order: 1 with the key and its value
// in the buffers, 0 after the last.
HLVLIB_API int boHlvInifGetFirstEntry(Inif* ini, char* key, int keySize, char* value, int valueSize);
HLVLIB_API int boHlvInifGetNextEntry(Inif* ini, char* key, int keySize, char* value, int valueSize);

// Write a key into the current section, replacing its value in place or appending it.
// A key that is empty or holds '=', CR or LF, or starts with '[', is refused.
HLVLIB_API void vHlvInifPutEntry(Inif* ini, const char* key, const char* value);
HLVLIB_API void vHlvInifPutInt(Inif* ini, const char* key, int value);
HLVLIB_API void vHlvInifPutDouble(Inif* ini, const char* key, double value);
// Write a key into a named section (created when missing); the current section does
// not change.
HLVLIB_API void vHlvInifPutStr(Inif* ini, const char* section, const char* key, const char* value);
// Remove every key of the current section (the section is dropped on save unless it
// gets keys again).
HLVLIB_API void vHlvInifClearSection(Inif* ini);
// Remove every section; no section is current afterwards.
HLVLIB_API void vHlvInifClearAll(Inif* ini);

// The text to show in place of an English user-interface text. Never null: a null
// argument gives "". The result stays valid until the table is next replaced.
HLVLIB_API const char* sHlvPoGetText(const char* text);

// One translation: the English text and the text shown in its place.
typedef struct HlvPoEntry {
    const char* english;
    const char* translated;
} HlvPoEntry;

// Installs a translation table (the library copies the texts); count 0 or a null
// table removes it, so every text passes through unchanged again.
HLVLIB_API void vHlvPoSetTranslations(const HlvPoEntry* entries, int count);

#ifdef __cplusplus
}
#endif
