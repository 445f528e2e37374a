// The SOSI head: character-set detection and the ".HODE" group.
#include "formats/survey/sosi/sosi_head.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "base/geom/geom.h"
#include "base/log.h"
#include "base/str.h"
#include "formats/survey/common/survey_io.h"

namespace {

constexpr int kCharsetScanLines = 200;

// Reads count decimals from the value; false unless all of them are finite numbers.
bool readNumbers(const char *value, double *out, int count) {
    std::string_view text(value);
    for (int i = 0; i < count; ++i) {
        if (!boSurveyScanDbl(text, &out[i])) return false;
    }
    return true;
}

int detectCharset(TextReader *reader, int warn) {
    int charset = kSosiCharsetAnsi;
    bool bom = false;
    bool guessed = false;
    char line[kSosiHeadLineSize];
    for (int n = 0; n < kCharsetScanLines && boTextRdGetLine(reader, line, sizeof line); ++n) {
        if (n == 0) {
            if (const SosiBom *mark = pSosiBomFind(line)) {
                charset = mark->charset;
                bom = true;
                vSosiBomStrip(mark, line);
            }
        }
        if (strncmp(line, "..TEGNSETT", 10) == 0) {
            const char *blank = strchr(line, ' ');
            return iSosiCharsetCode(blank ? blank : "");
        }
        if (bom || strncmp(line, "..", 2) != 0) continue;
        for (const char *p = line; *p; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            int guess = -1;
            const char *name = nullptr;
            if (byte == '[') {
                guess = kSosiCharsetDecn7;
                name = "DECN7";
            } else if (byte == 0x9D) {
                guess = kSosiCharsetDosn8;
                name = "DOSN8";
            } else if (byte == 0xD8) {
                guess = kSosiCharsetAnsi;
                name = "ANSI";
            }
            if (guess < 0) continue;
            charset = guess;
            if (!guessed && warn) iLogPrintf("Hlv2conv/SOSI: Could not find TEGNSETT, guessing %s", name);
            guessed = true;
        }
    }
    return charset;
}

}  // namespace

void vSosiHeadInit(SosiHead *head) {
    *head = SosiHead{};
    head->charset = kSosiCharsetAnsi;
    head->unit = 1;
    vGeoRectSetEmpty(&head->extent);
}

void vSosiLinesStart(SosiLines *lines, TextReader *reader, int charset) {
    vTextRdRewind(reader);
    lines->reader = reader;
    lines->charset = charset;
    lines->first = true;
}

int boSosiLinesNext(SosiLines *lines, char *buffer, int size) {
    if (!boTextRdGetLine(lines->reader, buffer, size)) return 0;
    if (lines->first) {
        lines->first = false;
        if (const SosiBom *mark = pSosiBomFind(buffer)) vSosiBomStrip(mark, buffer);
    }
    vSosiConvertCharset(lines->charset, buffer);
    return 1;
}

int boSosiReadHead(TextReader *reader, SosiHead *head, int warn, int *flags) {
    if (!reader || !head) return 0;
    int dummy = 0;
    if (!flags) flags = &dummy;
    vTextRdRewind(reader);
    head->charset = detectCharset(reader, warn);
    SosiLines lines;
    vSosiLinesStart(&lines, reader, head->charset);
    char line[kSosiHeadLineSize];
    char keyword[kSosiKeywordSize];
    char value[kSosiValueSize];
    bool unitRead = false;
    while (boSosiLinesNext(&lines, line, sizeof line)) {
        int level = 0;
        const int code = iSosiParseLine(line, &level, keyword, sizeof keyword, value, sizeof value);
        double numbers[2];
        if (level == 1) {
            if (code != kSosiHode) {
                if (!unitRead) head->unit = 1;
                return 1;
            }
        } else if (level == 2) {
            switch (code) {
            case kSosiNivaa:
                head->level = iSurveyAtoi(value);
                *flags |= kSosiLevelKnown;
                break;
            case kSosiProdusent:
                sStrCopyN(head->producer, value, kSosiProducerSize);
                break;
            case kSosiKvalitet:
                sStrCopyN(head->quality, value, kSosiQualitySize);
                break;
            case kSosiVersjon:
                head->version = dSurveyAtof(value);
                if (head->version >= 5) {
                    head->level = 4;
                    *flags |= kSosiLevelKnown;
                }
                break;
            default:
                break;
            }
        } else if (level == 3) {
            switch (code) {
            case kSosiEnhet:
                if (readNumbers(value, numbers, 1) && numbers[0] > 0) {
                    head->unit = numbers[0];
                    unitRead = true;
                    *flags |= kSosiUnitRead;
                }
                break;
            case kSosiOrigoNo:
                if (readNumbers(value, numbers, 2)) {
                    head->origoNorth = numbers[0];
                    head->origoEast = numbers[1];
                    *flags |= kSosiOriginRead;
                }
                break;
            case kSosiKoordsys:
                head->coordSys = iSurveyAtoi(value);
                break;
            case kSosiVertDatum:
                sStrCopyN(head->vertDatum, value, kSosiVertDatumSize);
                break;
            case kSosiMinNo:
                if (readNumbers(value, numbers, 2)) {
                    head->extent.ymin = numbers[0];
                    head->extent.xmin = numbers[1];
                }
                break;
            case kSosiMaxNo:
                if (readNumbers(value, numbers, 2)) {
                    head->extent.ymax = numbers[0];
                    head->extent.xmax = numbers[1];
                }
                break;
            default:
                break;
            }
        }
    }
    if (!unitRead) head->unit = 1;
    return 0;
}
