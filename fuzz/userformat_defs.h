// The user-format definitions the fuzz targets read and write through: one each of the
// layouts the reader and the writer tell apart (delimited with sequence codes, fixed
// columns with multiline codes, latitude and longitude as decimal degrees and as
// degrees, minutes and seconds, sequence numbers, a point code that is also the start
// code, lines by identity), laid as the system folder's cnvusrdef.ini of a run.
#pragma once

#include <string>

#include "fuzz/reader_road.h"

namespace fuzz {

// The first id of a consecutive run. The userformat target adds byte 0 of its input modulo the
// count to this id, so a byte of 9 gives 9 % 7 = 2 and picks 502, the decimal degrees layout. The
// section names in the text below carry the same ids and have to move together with this value.
inline constexpr int kUserFormatFirstId = 500;
// Has to equal the number of [format_N] sections below: a larger value lets the target ask for an
// id that has no section, a smaller one leaves the last sections unread. A change also shifts
// which definition an existing input selects, because byte 0 is reduced by this number: 7 selects
// 500 now, but would select 507 with a count of 8.
inline constexpr int kUserFormatCount = 7;

// A raw string, so \t in a separator reaches the ini file as a backslash and a t, while the H0
// line of 502 holds real tabs. Every section keeps import=1 and export=1, because the target reads
// through a definition and then writes and rereads through the same one. Import and export
// operations undo each other ("+ 100" with "- 100", "* 2" with "/ 2"). Fixed columns adjoin and
// stay within reclen: in 501 the last field starts at 66 and takes 12, ending at 78 of 80.
inline constexpr char kUserFormatDefinitions[] = R"([format_500]
id=Delimited codes
separator=";"
extension=lst
obj_code_line=L
obj_code_poly=F
obj_code_point=P
formated=0
import=1
export=1
headersize=3
radtonext=1
reclen=0
blankrad=1
extfirstlineonly=0
attrfirstlineonly=1
importlinepoints=1
Polysequence=0
usecomma=1
field0=type:1 flen:0 pos:0 decimals:3 operation_imp:"+ 100" operation_exp:"- 100"
field1=type:2 flen:0 pos:0 decimals:3
field2=type:7 flen:0 pos:0 decimals:0 defval:"no value" name:"Road class"
field3=type:3 flen:0 pos:0 decimals:2
field4=type:5 flen:0 pos:0 decimals:0
field5=type:8 flen:0 pos:0 decimals:3
field6=type:17 flen:0 pos:0 decimals:2
field7=type:16 flen:0 pos:0 decimals:0
field8=type:4 flen:0 pos:0 decimals:0 defval:99
field9=type:11 flen:0 pos:0 decimals:0
field10=type:18 flen:0 pos:0 decimals:0
seqcode0=internal:1 external:P
seqcode1=internal:2 external:S
seqcode2=internal:3 external:M
seqcode3=internal:4 external:E
seqcode4=internal:5 external:C
H0=Survey list
H1=
H2=end of head
[format_501]
id=Fixed multiline
separator=\t
extension=fix
formated=1
import=1
export=1
headersize=0
radtonext=0
reclen=80
blankrad=0
extfirstlineonly=0
attrfirstlineonly=0
importlinepoints=0
Polysequence=1
usecomma=0
field0=type:10 flen:8 pos:0 decimals:0 defval:100 multilinecode:1
field1=type:1 flen:12 pos:8 decimals:2 right_align:"1"
field2=type:2 flen:12 pos:20 decimals:2 right_align:"1"
field3=type:3 flen:8 pos:32 decimals:2
field4=type:17 flen:8 pos:40 decimals:4 radians:"1"
field5=type:21 flen:10 pos:48 decimals:0 name:LID
field6=type:8 flen:8 pos:58 decimals:2
field7=type:13 flen:12 pos:66 decimals:1
multiline_start=S
multiline_end=E
multiline_endandclose=C
[format_502]
id=Decimal degrees
separator=\t
extension=dd
formated=0
import=1
export=1
headersize=1
importlinepoints=0
usecomma=1
LatLon_EPSG=25832
LatLon_useDecimalDegrees=1
LatLon_prefix_NSEW=1
LatLon_numDecimals=7
field0=type:19 flen:0 pos:0 decimals:0
field1=type:20 flen:0 pos:0 decimals:0
field2=type:3 flen:0 pos:0 decimals:3
field3=type:7 flen:0 pos:0 decimals:0 name:Navn
field4=type:5 flen:0 pos:0 decimals:0
seqcode0=internal:2 external:1
seqcode1=internal:3 external:2
seqcode2=internal:4 external:3
H0=lat	lon	h	navn	kode
[format_503]
id=Degrees minutes seconds
extension=dms
formated=1
import=1
export=1
reclen=60
LatLon_EPSG=32632
LatLon_useDecimalDegrees=0
LatLon_prefix_NSEW=0
LatLon_deg_pfx="d"
LatLon_min_pfx="m"
LatLon_sec_pfx="s"
LatLon_numDecimals=3
field0=type:19 flen:18 pos:0 decimals:0
field1=type:20 flen:18 pos:18 decimals:0
field2=type:16 flen:10 pos:36 decimals:0
field3=type:12 flen:12 pos:46 decimals:2
[format_504]
id=Sequence numbers
separator=","
extension=seq
formated=0
import=1
export=1
radtonext=0
blankrad=1
importlinepoints=1
extfirstlineonly=1
attrfirstlineonly=0
field0=type:9 flen:0 pos:0 decimals:0
field1=type:1 flen:0 pos:0 decimals:3
field2=type:2 flen:0 pos:0 decimals:3
field3=type:3 flen:0 pos:0 decimals:3 operation_imp:"* 2" operation_exp:"/ 2"
field4=type:8 flen:0 pos:0 decimals:3
field5=type:4 flen:0 pos:0 decimals:0 defval:100
field6=type:6 flen:0 pos:0 decimals:0
field7=type:12 flen:0 pos:0 decimals:1
field8=type:13 flen:0 pos:0 decimals:1
field9=type:14 flen:0 pos:0 decimals:1
field10=type:15 flen:0 pos:0 decimals:1
[format_505]
id=Point code starts
separator=" "
extension=pcs
formated=0
import=1
export=1
Polysequence=1
field0=type:5 flen:0 pos:0 decimals:0
field1=type:1 flen:0 pos:0 decimals:2
field2=type:2 flen:0 pos:0 decimals:2
field3=type:7 flen:0 pos:0 decimals:0 name:Kode
seqcode0=internal:1 external:A
seqcode1=internal:2 external:A
seqcode2=internal:3 external:B
seqcode3=internal:4 external:Z
[format_506]
id=Lines by identity
separator="|"
extension=ids
formated=0
import=1
export=1
LatLon_EPSG=4
field0=type:10 flen:0 pos:0 decimals:0
field1=type:1 flen:0 pos:0 decimals:2
field2=type:2 flen:0 pos:0 decimals:2
field3=type:3 flen:0 pos:0 decimals:2
field4=type:19 flen:0 pos:0 decimals:0
field5=type:7 flen:0 pos:0 decimals:0 name:Navn
)";

// Lays the definitions in the run's system folder: every context of the run has them.
inline void layUserFormats(const RunDir &dir) {
    // The system folder has to exist by now, since spill opens a file but creates no directory,
    // and it aborts the process when the write fails.
    const std::string path = dir.path("system/cnvusrdef.ini");
    // The size comes from the array type and drops the terminating NUL, which would otherwise end
    // up in the ini file. Declared as a pointer, the constant would give the pointer's size here
    // and cut the text after a few bytes.
    spill(path, kUserFormatDefinitions, sizeof kUserFormatDefinitions - 1);
}

}  // namespace fuzz
