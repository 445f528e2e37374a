// Shared helpers of the user-format tests: a context with definitions loaded from ini
// text, and the round of open, read or write, close through the format's entries.
#pragma once

#include "formats/survey/survey_test_util.h"
#include "base/str.h"
#include "userformats/usrfmt.h"

namespace usrfmt_test {

using namespace survey_test;

// Loads ini text as the editable definitions of ctx and makes the first of them (or the
// given id) the current format. Null when none was loaded.
inline UserFormat *loadFormat(Context &c, const std::string &ini, int id = -1) {
    const std::string path = c.path("defs.ini");
    writeFile(path, ini);
    vUsrFmtFreeAll(c);
    if (!boUsrFmtLoadFile(c, path.c_str(), 0)) return nullptr;
    UserFormat *uf = id < 0 ? static_cast<UserFormat *>(c->userFormats.head) : pUsrFmtFind(c, id);
    if (uf) c->currentFormatId = uf->id;
    return uf;
}

// One section "[format_500]" from its keys, each "key=value" given without line end.
inline std::string section(std::initializer_list<std::string> keys, int id = 500) {
    std::string s = "[format_" + std::to_string(id) + "]\r\n";
    for (const std::string &k : keys) s += k + "\r\n";
    return s;
}

inline std::string writeUser(Context &wr, Model &m, const char *name = "out.txt") {
    const std::string path = wr.path(name);
    EXPECT_EQ(boUsrFmtOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boUsrFmtWrite(wr, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr), 1);
    EXPECT_EQ(boUsrFmtClose(wr), 1);
    return readFile(path);
}

inline int readUser(Context &rd, const std::string &text, const char *name = "in.txt") {
    const std::string path = rd.path(name);
    writeFile(path, text);
    EXPECT_EQ(boUsrFmtOpen(rd, path.c_str(), "", 0), 1);
    const int result = boUsrFmtRead(rd);
    EXPECT_EQ(boUsrFmtClose(rd), 1);
    return result;
}

}  // namespace usrfmt_test
