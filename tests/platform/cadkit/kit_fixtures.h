// Shared helpers of the CAD kit tests: the drawings ezdxf writes at test time, and a
// sink that records what a view draws.
#pragma once

#include <sys/wait.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cadkit/odgs.h"

namespace kitfx {

// The folder of drawings written by make_fixtures.py; empty when ezdxf is missing.
// Written once per temporary folder: the first test program writes a folder of its own
// and renames it into place, so programs running at once never see half a set.
inline const std::string &dir() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        const fs::path done = fs::temp_directory_path() / "cadkit_fx";
        // A folder of an older script lacks the newest drawing or fact: this program then
        // keeps a folder of its own.
        const bool current = [&] {
            if (!fs::exists(done / "annotations.dxf")) return false;
            std::ifstream facts(done / "facts.txt");
            for (std::string line; std::getline(facts, line);)
                if (line.rfind("fitted ", 0) == 0) return true;
            return false;
        }();
        if (fs::exists(done / "facts.txt") && current) return done.string();
        const fs::path mine = fs::temp_directory_path() / ("cadkit_fx." + std::to_string(::getpid()));
        fs::create_directories(mine);
        std::string cmd = "/usr/bin/python3 '" HV_TEST_FIXTURES "/cadkit/make_fixtures.py' '" + mine.string() +
                          "' >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::error_code ec;
            fs::remove_all(mine, ec);
            return std::string();
        }
        std::error_code ec;
        if (!current && fs::exists(done)) return mine.string();
        fs::rename(mine, done, ec);
        if (ec) fs::remove_all(mine, ec);  // another program was first
        return done.string();
    }();
    return path;
}

#define KITFX_REQUIRE()                                                  \
    do {                                                                 \
        if (kitfx::dir().empty()) GTEST_SKIP() << "ezdxf is not installed"; \
    } while (0)

inline std::string path(const std::string &name) { return dir() + "/" + name; }

// Lines of facts.txt that start with key, split into numbers after the key.
inline std::vector<std::vector<double>> facts(const std::string &key) {
    std::vector<std::vector<double>> out;
    std::ifstream f(path("facts.txt"));
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k;
        s >> k;
        if (k != key) continue;
        std::vector<double> v;
        std::string t;
        while (s >> t) v.push_back(std::strtod(t.c_str(), nullptr));
        out.push_back(v);
    }
    return out;
}

// Records every primitive that reaches the end of a view's conveyor.
struct Recorder : OdGiGeometrySimplifier {
    struct Prim {
        std::string kind;
        std::vector<OdGePoint3d> points;
        double radius = 0;
        OdGeVector3d normal{};
        std::wstring text{};
    };
    void push(const std::string &kind, std::vector<OdGePoint3d> pts, double r = 0, OdGeVector3d n = {},
              std::wstring t = {}) {
        Prim p;
        p.kind = kind;
        p.points = std::move(pts);
        p.radius = r;
        p.normal = n;
        p.text = std::move(t);
        prims.push_back(std::move(p));
    }
    std::vector<Prim> prims;
    bool tessellateCurves = false;
    void addPolyline(int n, const OdGePoint3d *p) override { push("polyline", {p, p + n}); }
    void addPolygon(int n, const OdGePoint3d *p) override {
        push(inTriangle ? "triangle" : "polygon", {p, p + n});
    }
    void addCircle(const OdGePoint3d &c, double r, const OdGeVector3d &n, const OdGeVector3d *e) override {
        if (tessellateCurves) return OdGiGeometrySimplifier::addCircle(c, r, n, e);
        push("circle", {c}, r, n);
    }
    void addArc(const OdGePoint3d &c, double r, const OdGeVector3d &n, const OdGeVector3d &s, double sweep,
                OdGiArcType t, const OdGeVector3d *e) override {
        if (tessellateCurves) return OdGiGeometrySimplifier::addArc(c, r, n, s, sweep, t, e);
        push("arc", {c, c + s * r}, r, n);
        prims.back().points.push_back(c + (s * std::cos(sweep) + n.crossProduct(s) * std::sin(sweep)) * r);
    }
    void addText(const OdGePoint3d &p, const OdGeVector3d &, const OdGeVector3d &, const wchar_t *m, int len, bool,
                 const OdGiTextStyle *, const OdGeVector3d *) override {
        push("text", {p}, 0, {}, std::wstring(m, static_cast<size_t>(len)));
    }
    // Triangles arrive as polygons through the base, labelled here.
    void addTriangle(const int *idx, const OdGeVector3d *n) override {
        inTriangle = true;
        OdGiGeometrySimplifier::addTriangle(idx, n);
        inTriangle = false;
    }
    bool inTriangle = false;
    int count(const std::string &kind) const {
        int n = 0;
        for (const auto &p : prims) n += p.kind == kind;
        return n;
    }
};

struct FixedDeviationView : OdStaticRxObject<OdGsBaseVectorizeViewDef> {
    double dev = 0.001;
    double getMaxDeviation(int, const OdGePoint3d &) const override { return dev; }
};

// Draws the model space of db into rec with the given render mode.
inline void drawAll(OdDbDatabase *db, Recorder &rec, int mode = 1, double deviation = 0.001) {
    FixedDeviationView view;
    view.dev = deviation;
    view.setMode(mode == 3 ? OdGsBaseVectorizeViewDef::kFlatShaded : OdGsBaseVectorizeViewDef::kWireframe);
    rec.setDeviation(&view);
    rec.setDrawContext(&view);
    view.setDestGeometry(&rec);
    view.add(db->modelSpace(), nullptr);
    view.update();
}

}  // namespace kitfx
