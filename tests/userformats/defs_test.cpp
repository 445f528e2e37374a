// Definitions: cnvusrdef.ini loaded and saved, defaults, quoting, confinement, lookups.
#include "usrfmt_test_util.h"

using namespace usrfmt_test;

namespace {

// Read once during static initialisation, before the tests run. The same text is both the input
// and the expected output of the round trip below, so the fixture must stay in exactly the form
// boUsrFmtSaveAll writes.
const std::string kGolden = readFile(HV_TEST_FIXTURES "/userformats/cnvusrdef.ini");

}  // namespace

// Loads the fixture through the personal folder, spot-checks both definitions, then saves over the
// same path and compares the whole text. Format 500 exercises a separated layout with a header,
// format 501 a tab separator, a record length and per-field options.
TEST(UsrFmtDefs, GoldenFileLoadsEveryKeyAndSavesByteForByte) {
    Context c(false);
    writeFile(c.path("personal/cnvusrdef.ini"), kGolden);
    vUsrFmtFreeAll(c);
    ASSERT_EQ(boUsrFmtLoadAll(c), 1);
    ASSERT_EQ(iSLinkCount(&c->userFormats), 2);

    const UserFormat *a = pUsrFmtFind(c, 500);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "Survey list");
    EXPECT_STREQ(a->separator, ";");
    EXPECT_STREQ(a->extension, "lst");
    EXPECT_STREQ(a->objCodePoly, "F");
    EXPECT_EQ(a->exportable, 1);  // "import" is the Exportable box
    EXPECT_EQ(a->importable, 0);
    EXPECT_EQ(a->headersize, 3);
    EXPECT_EQ(a->radtonext, 1);
    EXPECT_EQ(a->blankrad, 1);
    // This 0 has to come from the file: when the key is absent the value is 1, as
    // AbsentKeysTakeTheirDefaults shows.
    EXPECT_EQ(a->extfirstlineonly, 0);
    EXPECT_EQ(a->importlinepoints, 1);
    EXPECT_EQ(a->Polysequence, 1);
    EXPECT_EQ(a->usecomma, 1);
    EXPECT_EQ(a->LatLon_EPSG, 5110);
    EXPECT_EQ(a->latLon.useDecimalDegrees, 1);
    EXPECT_EQ(a->latLon.letterFirst, 1);
    EXPECT_STREQ(a->latLon.secSign, "\"");
    EXPECT_EQ(a->latLon.numDecimals, 7);
    EXPECT_STREQ(a->header, "Survey list\r\n\r\nend of head");
    // The number in a seqcode key is the array index, so this is the third entry.
    EXPECT_EQ(a->seqcodes[2].internal, 4);
    EXPECT_STREQ(a->seqcodes[2].external, "E");
    ASSERT_EQ(iSLinkCount(&a->fields), 5);
    const auto *f0 = static_cast<const UserFormatField *>(a->fields.head);
    EXPECT_STREQ(f0->operation_imp, "+ 100");
    const UserFormatField *attr = pUsrFmtFindField(a, kUfAttribute);
    EXPECT_STREQ(attr->defval, "no value");
    EXPECT_STREQ(attr->name, "Road class");

    const UserFormat *b = pUsrFmtFind(c, 501);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->separator, "\t");
    EXPECT_EQ(b->formated, 1);
    EXPECT_EQ(b->importable, 1);
    EXPECT_EQ(b->reclen, 80);
    // A single byte, 0xB0, which is the degree sign in Latin-1 and Windows-1252. An editor that
    // converts the fixture to UTF-8 would turn it into two bytes and break this check.
    EXPECT_STREQ(b->latLon.degSign, "\xB0");
    // Two characters are expected here, a backslash and the letter s; the loader must not turn
    // them into something else.
    EXPECT_STREQ(b->latLon.secSign, "\\s");
    // Without header lines the pointer stays null instead of pointing to an empty string, so code
    // that uses header has to allow for null.
    EXPECT_EQ(b->header, nullptr);
    EXPECT_STREQ(b->multilineEndAndClose, "C");
    const UserFormatField *id = pUsrFmtFindField(b, kUfId);
    EXPECT_EQ(id->multilinecode, 1);
    EXPECT_EQ(pUsrFmtFindField(b, kUfEast)->right_align, 1);
    EXPECT_EQ(pUsrFmtFindField(b, kUfRotation)->radians, 1);
    EXPECT_EQ(pUsrFmtFindField(b, kUfRotation)->decimals, 4);

    ASSERT_EQ(boUsrFmtSaveAll(c), 1);
    // Comparing the full text also covers what the checks above leave out, such as the order of
    // keys and the quoting of values.
    EXPECT_EQ(readFile(c.path("personal/cnvusrdef.ini")), kGolden);
}

// The section has a heading but no keys, so the values below come from the loader's defaults. The
// default name is built from the id: 512 gives MyFormat_512.
TEST(UsrFmtDefs, AbsentKeysTakeTheirDefaults) {
    Context c(false);
    UserFormat *uf = loadFormat(c, section({}, 512));
    ASSERT_NE(uf, nullptr);
    EXPECT_STREQ(uf->name, "MyFormat_512");
    EXPECT_STREQ(uf->separator, "");
    EXPECT_EQ(uf->extfirstlineonly, 1);
    EXPECT_EQ(uf->attrfirstlineonly, 1);
    EXPECT_EQ(uf->LatLon_EPSG, 32632);
    EXPECT_EQ(uf->latLon.numDecimals, 2);
    EXPECT_STREQ(uf->latLon.degSign, "\xB0");
    EXPECT_STREQ(uf->latLon.minSign, "'");
    EXPECT_STREQ(uf->latLon.secSign, "\"");
    EXPECT_EQ(iSLinkCount(&uf->fields), 0);
}

// A section named like no user format's id keeps its definition under a new id; a
// section whose keys repeat (as when its name appears twice) loses the later values;
// both are said in one message per load.
TEST(UsrFmtDefs, SectionsThatWouldLoseADefinitionAreSaid) {
    Context c(false);
    // One section for each case: a name without an id, the id 812 used twice, three numbers a user
    // format may not have (-5, 18 and 2000), and last a valid 500.
    const std::string ini = "[myformat]\r\nid=Unnumbered\r\nfield0=type:1\r\n" + section({"id=Dup A", "field0=type:1"}, 812) +
                            section({"id=Dup B", "field0=type:2"}, 812) + section({"id=Neg"}, -5) +
                            section({"id=Shadowed by a table row"}, 18) + section({"id=Plug-in range"}, 2000) +
                            section({"id=Kept"}, 500);
    // Emptied first so that the count below covers this load alone; several problems in one file
    // must still give a single message.
    g_errors.clear();
    ASSERT_NE(loadFormat(c, ini), nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    const std::string &m = g_errors[0];
    EXPECT_NE(m.find("section [format_812] holds keys more than once (id, field0)"), std::string::npos) << m;
    EXPECT_NE(m.find("section [myformat] names no id a user format may have: its definition \"Unnumbered\" gets the "
                     "id 501"),
              std::string::npos)
        << m;
    for (const char *name : {"[format_-5]", "[format_18]", "[format_2000]"}) {
        EXPECT_NE(m.find(name), std::string::npos) << name;
    }
    std::vector<std::string> names;
    for (auto *uf = static_cast<UserFormat *>(c->userFormats.head); uf; uf = uf->next) {
        names.push_back(std::to_string(uf->id) + " " + uf->name);
    }
    // The list keeps the order of the file. New ids start at 501 although "Kept" is the last
    // section, so 500 must count as taken before the first new id is given out. From there the
    // four renumbered sections get 501 to 504, and the second 812 adds no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"501 Unnumbered", "812 Dup A", "502 Neg", "503 Shadowed by a table row",
                                               "504 Plug-in range", "500 Kept"}));
    const UserFormat *dup = pUsrFmtFind(c, 812);
    ASSERT_EQ(iSLinkCount(&dup->fields), 1);
    // Both 812 sections hold a field0, of type 1 and type 2. The first one read wins, which leaves
    // a single field of type 1, kUfEast.
    EXPECT_EQ(static_cast<const UserFormatField *>(dup->fields.head)->type, kUfEast);
    // Saved, every definition has a section of its own, under its id.
    ASSERT_EQ(boUsrFmtSaveAll(c), 1);
    const std::string saved = readFile(c->userDefPath);
    EXPECT_NE(saved.find("[format_501]\r\nid=Unnumbered\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("[myformat]"), std::string::npos);
}

// Lists of numbered keys end at the first missing number.
TEST(UsrFmtDefs, NumberedKeysStopAtTheFirstGap) {
    Context c(false);
    // Number 1 is missing from each of the three lists, so the entries numbered 2 must be ignored.
    UserFormat *uf = loadFormat(c, section({"field0=type:1", "field2=type:2", "H0=a", "H2=c",
                                            "seqcode0=internal:2 external:S", "seqcode2=internal:4 external:E"}));
    ASSERT_NE(uf, nullptr);
    EXPECT_EQ(iSLinkCount(&uf->fields), 1);
    EXPECT_STREQ(uf->header, "a");
    EXPECT_EQ(uf->seqcodes[1].internal, 0);
    // Would be 4 if reading went on past the gap.
    EXPECT_EQ(uf->seqcodes[2].internal, 0);
}

// What the file holds is read back as the editor left it: separators, blanks and quotes
// in names and default values, long signs, backslashes and empty header lines.
TEST(UsrFmtDefs, ValuesSurviveSaveAndReload) {
    Context c(false);
    UserFormat *uf = loadFormat(c, section({}));
    ASSERT_NE(uf, nullptr);
    sStrCopyN(uf->separator, " ", sizeof uf->separator);
    sStrCopyN(uf->latLon.degSign, "123456789", sizeof uf->latLon.degSign);
    sStrCopyN(uf->latLon.minSign, "\\", sizeof uf->latLon.minSign);
    sStrCopyN(uf->latLon.secSign, "\"", sizeof uf->latLon.secSign);
    // The empty line in the middle matters: the header is saved as one H key per line, so this one
    // gives H0, H1 and H2.
    sStrHeapAssign(&uf->header, "one\r\n\r\nthree");
    UserFormatField *f = pUsrFmtAddField(uf);
    f->type = kUfAttribute;
    sStrCopyN(f->name, "Road class", sizeof f->name);
    sStrCopyN(f->defval, "a \"b\" c\\d", sizeof f->defval);
    sStrCopyN(f->operation_imp, "* 2", sizeof f->operation_imp);
    UserFormatField *g = pUsrFmtAddField(uf);
    g->type = kUfDummy;
    sStrCopyN(g->defval, "plain(1", sizeof g->defval);
    UserFormatField *h = pUsrFmtAddField(uf);
    h->type = kUfDummy;
    sStrCopyN(h->defval, "x", sizeof h->defval);
    ASSERT_EQ(boUsrFmtSaveAll(c), 1);
    const std::string saved = readFile(c->userDefPath);
    EXPECT_NE(saved.find("separator=\" \"\r\n"), std::string::npos);
    // Without the C++ escapes the line in the file reads LatLon_sec_pfx="\"": the value is put in
    // quotes and its own quote gets a backslash in front. A lone backslash is doubled in the same
    // way.
    EXPECT_NE(saved.find("LatLon_sec_pfx=\"\\\"\"\r\n"), std::string::npos);
    EXPECT_NE(saved.find("LatLon_min_pfx=\"\\\\\"\r\n"), std::string::npos);
    // Values without blanks, quotes or backslashes stay as they were.
    EXPECT_NE(saved.find("field2=type:6 flen:0 pos:0 decimals:0 defval:x\r\n"), std::string::npos);
    // The empty line must be written as a key without a value. If H1 were left out, loading would
    // stop at the gap and "three" would be lost.
    EXPECT_NE(saved.find("H1=\r\n"), std::string::npos);

    // The edited definitions are dropped before loading, so the values checked below can only come
    // from the saved file.
    vUsrFmtFreeAll(c);
    ASSERT_EQ(boUsrFmtLoadAll(c), 1);
    const UserFormat *back = pUsrFmtFind(c, 500);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->separator, " ");
    EXPECT_STREQ(back->latLon.degSign, "123456789");
    EXPECT_STREQ(back->latLon.minSign, "\\");
    EXPECT_STREQ(back->latLon.secSign, "\"");
    EXPECT_STREQ(back->header, "one\r\n\r\nthree");
    ASSERT_EQ(iSLinkCount(&back->fields), 3);
    const auto *bf = static_cast<const UserFormatField *>(back->fields.head);
    EXPECT_STREQ(bf->name, "Road class");
    EXPECT_STREQ(bf->defval, "a \"b\" c\\d");
    EXPECT_STREQ(bf->operation_imp, "* 2");
    EXPECT_STREQ(bf->next->defval, "plain(1");
    EXPECT_STREQ(bf->next->next->defval, "x");
}

// Separators and sequence codes holding blanks, quotes and backslashes come back as the
// editor left them.
TEST(UsrFmtDefs, SeparatorsAndSequenceCodesSurviveSaveAndReload) {
    // Each separator is saved together with all five codes. The last one mixes a semicolon, a
    // quote and a backslash, so escaping is tested inside a longer value too.
    const char *separators[] = {"\"", "\\", "a b", "::", "\t", " ", ";\"\\"};
    const char *codes[] = {"P 1", "\"q\"", "x\\y", "(1", "plain"};
    for (const char *separator : separators) {
        Context c(false);
        UserFormat *uf = loadFormat(c, section({}));
        ASSERT_NE(uf, nullptr);
        sStrCopyN(uf->separator, separator, sizeof uf->separator);
        for (int i = 0; i < 5; ++i) {
            // Numbered from 1 because 0 is what an unset entry holds; an entry lost in the round
            // trip would therefore show.
            uf->seqcodes[i].internal = i + 1;
            sStrCopyN(uf->seqcodes[i].external, codes[i], sizeof uf->seqcodes[i].external);
        }
        ASSERT_EQ(boUsrFmtSaveAll(c), 1);
        vUsrFmtFreeAll(c);
        ASSERT_EQ(boUsrFmtLoadAll(c), 1);
        const UserFormat *back = pUsrFmtFind(c, 500);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->separator, separator) << readFile(c->userDefPath);
        for (int i = 0; i < 5; ++i) {
            EXPECT_STREQ(back->seqcodes[i].external, codes[i]) << readFile(c->userDefPath);
            EXPECT_EQ(back->seqcodes[i].internal, i + 1);
        }
    }
}

// Values that the layout editor would have refused are confined when loaded.
TEST(UsrFmtDefs, HostileValuesAreConfined) {
    Context c(false);
    UserFormat *uf = loadFormat(c, section({"reclen=100000", "LatLon_numDecimals=400", "headersize=-5",
                                            "field0=type:1 pos:600 flen:20 decimals:999",
                                            "field1=type:2 pos:500 flen:100000 decimals:-3"}));
    ASSERT_NE(uf, nullptr);
    EXPECT_EQ(uf->reclen, 512);
    EXPECT_EQ(uf->latLon.numDecimals, 10);
    EXPECT_EQ(uf->headersize, 0);
    const auto *f = static_cast<const UserFormatField *>(uf->fields.head);
    // The position is limited to 512 first, which leaves no room in the record, so the length of
    // 20 becomes 0.
    EXPECT_EQ(f->pos, 512);
    EXPECT_EQ(f->flen, 0);
    EXPECT_EQ(f->decimals, 20);
    f = f->next;
    // A field may not reach past 512: with pos at 500, a length of 100000 is cut to 12.
    EXPECT_EQ(f->pos + f->flen, 512);
    EXPECT_EQ(f->decimals, 0);
    // A field of no known type, or of none, would read and write nothing: the definition
    // is not loaded at all.
    for (const char *field : {"field1=type:99 pos:-4 flen:-1", "field1=pos:1"}) {
        Context bad(false);
        // One bad field is enough to refuse the definition, even though field0 is valid.
        EXPECT_EQ(loadFormat(bad, section({"field0=type:1 pos:0 flen:10", field})), nullptr) << field;
    }
}

// Both files define id 500, and both definitions stay in the list. Lookup by id finds the system
// one first, while lookup by index counts only the personal ones, which keeps "Mine" reachable.
TEST(UsrFmtDefs, SystemDefinitionsComeFirstAndAreNeverSaved) {
    Context c(false);
    writeFile(c.path("system/cnvusrdef.ini"), section({"id=System one"}, 500) + section({"id=System two"}, 502));
    writeFile(c.path("personal/cnvusrdef.ini"), section({"id=Mine"}, 500) + section({"id=Also mine"}, 503));
    vUsrFmtFreeAll(c);
    ASSERT_EQ(boUsrFmtLoadAll(c), 1);
    ASSERT_EQ(iSLinkCount(&c->userFormats), 4);
    EXPECT_STREQ(pUsrFmtFind(c, 500)->name, "System one");
    EXPECT_EQ(pUsrFmtFind(c, 500)->readOnly, 1);
    EXPECT_STREQ(pUsrFmtFindByIndex(c, 0)->name, "Mine");
    EXPECT_STREQ(pUsrFmtFindByIndex(c, 1)->name, "Also mine");
    EXPECT_EQ(pUsrFmtFindByIndex(c, 2), nullptr);
    EXPECT_EQ(boUsrFmtIdInUse(c, 502), 1);
    // The lowest free id is taken, counting both files: 500, 502 and 503 are in use, so the hole
    // at 501 is filled.
    EXPECT_EQ(iUsrFmtNewId(c), 501);
    c->currentFormatId = 503;
    EXPECT_STREQ(pUsrFmtFindCurrent(c)->name, "Also mine");

    // Index 1 is "Also mine", id 503. It must be gone from the list at once and from the personal
    // file after the next save.
    vUsrFmtDelete(c, pUsrFmtFindByIndex(c, 1));
    EXPECT_EQ(iSLinkCount(&c->userFormats), 3);
    ASSERT_EQ(boUsrFmtSaveAll(c), 1);
    EXPECT_EQ(readFile(c.path("personal/cnvusrdef.ini")).find("System"), std::string::npos);
    EXPECT_EQ(readFile(c.path("personal/cnvusrdef.ini")).find("[format_503]"), std::string::npos);
    EXPECT_NE(readFile(c.path("personal/cnvusrdef.ini")).find("id=Mine"), std::string::npos);
}

TEST(UsrFmtDefs, MissingFilesLoadNothingAndAFailedSaveSaysSo) {
    Context c(false);
    vUsrFmtFreeAll(c);
    // With neither a system nor a personal file present, loading returns 0.
    EXPECT_EQ(boUsrFmtLoadAll(c), 0);
    EXPECT_EQ(boUsrFmtLoadFile(c, c.path("none.ini").c_str(), 0), 0);
    // The folders in this path do not exist, so the file cannot be created. The failure must show
    // both in the return value and as exactly one message.
    sStrCopyN(c->userDefPath, c.path("no/such/folder/cnvusrdef.ini").c_str(), kCnvPathSize);
    g_errors.clear();
    EXPECT_EQ(boUsrFmtSaveAll(c), 0);
    EXPECT_EQ(g_errors.size(), 1u);
}
