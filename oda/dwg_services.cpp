// The DWG services object: kit initialisation, reading a drawing, its units and
// extents, the vectorize run and the close.
#include <cmath>
#include <functional>
#include <string>

#include "base/msg.h"
#include "base/str.h"
#include "oda/oda.h"

namespace {
// Runs a drawing's life from start to end: pOdaDwgOpenSession starts the kit, reads the file and
// fixes the unit factor, vOdaDwgVectorize draws model space through the device in one or two
// passes, and vOdaDwgCloseSession takes the kit down again. The MyServices object carries the
// database, the settings and the counts between these steps. The tolerance setters go through one
// helper that loads the modeler module and changes its parameters, so they need a kit that is
// already initialised. Errors raised by the kit end as message boxes.
template <class F>
void changeTriangulation(const char *what, F change) {
    vOdaChangeTriangulation("ModelerGeometry", "DwgDirect", what, change);
}
}  // namespace

// Kit errors go to an error box with the kit's description.
void vOdaShowKitError(const OdError &e) {
    std::string text = "\nException Caught: " + e.description().ansi() + "\n";
    iMsgError(text.c_str());
}

void vOdaShowUnknownError() { iMsgError("\nUnknown Exception Caught\n"); }

namespace {

// Modules the program links: each name maps to the kit's entry point, so loading them
// never looks for files.
const OdStaticModuleEntry *staticModules() {
    // The table below stores c_str() pointers into these strings, so the vector has to live as
    // long as the program and must not change once built. Both statics are filled on first use,
    // names before table.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"ModelerGeometry", "RecomputeDimBlock", "TG_Db", "TG_Dgn7IO", "RecomputeDimBlock"};
        for (const char *base : {"AecArchBase", "AecArchDACHBase", "AecAreaCalculationBase", "AecBase", "AecSchedule",
                                 "AecScheduleData", "AecStructureBase"}) {
            n.push_back(base);
            for (const char *suffix : {"40", "50", "60", "70", "80"}) n.push_back(std::string(base) + suffix);
        }
        return n;
    }();
    static const std::vector<OdStaticModuleEntry> table = [] {
        std::vector<OdStaticModuleEntry> t;
        for (const std::string &n : names) t.push_back({n.c_str(), odrxStaticModuleEntry});
        // The null entry ends the table, which is handed over as a bare pointer without a length.
        t.push_back({nullptr, nullptr});
        return t;
    }();
    return table.data();
}

}  // namespace

void vOdaChangeTriangulation(const char *module, const char *errorPrefix, const char *what,
                             const std::function<void(wrTriangulationParams &)> &change) {
    try {
        // Loading by name finds the linked module through the static module map, so
        // vOdaInstallAssertHandler has to have registered that map before.
        OdRxModulePtr loaded = odrxLoadModule(module, true);
        auto *modeler = odCast<OdModelerGeometryModule>(loaded.get());
        if (!modeler) return;
        wrTriangulationParams params;
        // The current parameters are read first and written back whole, so a setter changes its
        // own fields and leaves the others as they were.
        modeler->getTriangulationParams(params);
        change(params);
        modeler->setTriangulationParams(params);
    } catch (const OdError &e) {
        std::string text = std::string(errorPrefix) + " Error: Could not set " + what + ": " + e.description().ansi();
        iMsgError(text.c_str());
    }
}

MyServices::~MyServices() = default;

void MyServices::setNormalTolerance(double degrees) {
    changeTriangulation("normaltolerance", [&](wrTriangulationParams &p) { p.normalTolerance = degrees; });
}

void MyServices::setSurfaceTolerance(double tolerance) {
    changeTriangulation("surfaceTolerance", [&](wrTriangulationParams &p) {
        p.surfaceTolerance = tolerance;
        p.bRecalculateSurfaceTolerance = true;
    });
}

void MyServices::setDistanceBetweenKnots(int knots) {
    changeTriangulation("distance between knots", [&](wrTriangulationParams &p) {
        p.maxNumGridLines = static_cast<uint16_t>(knots);
        p.bRecalculateSurfaceTolerance = true;
    });
}

double dOdaDwgUnitFactor(int insunits) {
    // Metres per unit, numbered as in the DXF reference; 21-24 are the US survey units.
    static const double kFactors[] = {
        1.0,                   // 0 unitless
        0.0254,                // 1 inches
        0.3048,                // 2 feet
        1609.344,              // 3 miles
        0.001,                 // 4 millimetres
        0.01,                  // 5 centimetres
        1.0,                   // 6 metres
        1000.0,                // 7 kilometres
        2.54e-8,               // 8 microinches
        2.54e-5,               // 9 mils
        0.9144,                // 10 yards
        1e-10,                 // 11 angstroms
        1e-9,                  // 12 nanometres
        1e-6,                  // 13 microns
        0.1,                   // 14 decimetres
        10.0,                  // 15 decametres
        100.0,                 // 16 hectometres
        1e9,                   // 17 gigametres
        149597870700.0,        // 18 astronomical units
        9460730472580800.0,    // 19 light years
        3.0856775814913673e16, // 20 parsecs
        1200.0 / 3937.0,       // 21 US survey feet
        1.0 / 39.37,           // 22 US survey inches
        3600.0 / 3937.0,       // 23 US survey yards
        6336000.0 / 3937.0,    // 24 US survey miles
    };
    // A code outside the table counts as unitless and leaves coordinates unscaled. Code 4 gives
    // 0.001, so 2500 drawing units become 2.5 metres.
    if (insunits < 0 || insunits >= static_cast<int>(sizeof kFactors / sizeof kFactors[0])) return 1.0;
    return kFactors[insunits];
}

void vOdaKitAssertHandler(const char *expression, const char *file, int line) {
    char buf[500];
    // Passing a null pointer to %s is undefined, hence the empty strings in its place.
    sStrPrintfN(buf, sizeof buf, "Assertion failed: %s\nfile: %s\nline %d", expression ? expression : "",
                file ? file : "", line);
    iMsgError(buf);
}

OdAssertFunc vOdaInstallAssertHandler() {
    // The module map is registered here along with the handler, so this call belongs before the
    // first odrxLoadModule.
    odrxInitStaticModuleMap(staticModules());
    return odSetAssertFunc(vOdaKitAssertHandler);
}

MyServices *pOdaDwgOpenSession(const char *path) {
    auto *services = new OdStaticRxObject<MyServices>();
    return pOdaOpenGuarded<MyServices>(
        services,
        [&] {
            // The kit is initialised with the services object itself, so that object must outlive
            // the kit. This is why the closing function deletes it last.
            odInitialize(services);
            // Sets the lowest bit and keeps the others, so a mode of 4 becomes 5.
            services->setMtMode(static_cast<int16_t>(services->mtMode() | 1));
            odgsInitialize();
            services->progressMeter().disableOutput(true);
            // The path arrives as bytes and is read as Windows-1252, so a path in another encoding
            // would name a different file.
            OdString kitPath(path, kOdCodePage1252);
            services->database = services->readFile(kitPath, false, false, 64, OdString());
            if (services->database.isNull()) return false;
            // The unit is known only once the database is read, and scaling during the vectorize
            // run depends on it, so the factor is set before the session is handed out.
            services->unitFactor = dOdaDwgUnitFactor(services->database->getINSUNITS());
            return true;
        },
        vOdaDwgCloseSession);
}

int boOdaDwgGetFileExtents(MyServices *services, double *extent) {
    OdDbDatabase *db = services->database.get();
    OdGePoint3d mn = db->getEXTMIN(), mx = db->getEXTMAX();
    // A box with its minimum above its maximum means the stored extents are unusable. They are
    // then computed from the contents and tested once more; if still inverted, the result is 0 and
    // extent stays untouched. Z is not looked at.
    if (mn.x > mx.x || mn.y > mx.y) {
        db->updateExt(false);
        mn = db->getEXTMIN();
        mx = db->getEXTMAX();
        if (mn.x > mx.x || mn.y > mx.y) {
            iMsgError("DwgDirect Error: Invalid file extent, EXTMAX < EXTMIN\nBailing out");
            return 0;
        }
    }
    // The values are in drawing units; the unit factor is not applied here.
    extent[0] = mn.x;
    extent[1] = mn.y;
    extent[2] = mx.x;
    extent[3] = mx.y;
    return 1;
}

void vOdaRunPasses(OdGsBaseVectorizeDevice *device, OdaImportFields *fields) {
    device->onSize(OdGsDCRect{0, 0, 1000, 1000});
    // Relies on the view having been added to the device already, as vOdaDwgVectorize does before
    // calling.
    OdGsBaseVectorizeViewDef *first = device->viewAt(0);
    first->setMode(fields->renderMethod == 1 ? OdGsBaseVectorizeViewDef::kFlatShaded
                                             : OdGsBaseVectorizeViewDef::kWireframe);
    device->update();
    if (fields->renderMethod == 3) {
        // Set between the two updates: the first, in wireframe, gives lines and texts, and the
        // second repeats the drawing for nets. With the flag on, the dumper ignores curves and
        // texts, which would otherwise appear twice.
        fields->netPass = true;
        first->setMode(OdGsBaseVectorizeViewDef::kFlatShaded);
        device->update();
    }
}

void vOdaDwgVectorize(MyServices *services, OdaImportTargets *targets, int blockrefMethod) {
    boOdaGuarded([&] {
        OdSmartPtr<OdGiContextForDbDatabase> context(
            static_cast<OdGiContextForDbDatabase *>(odrxClassByName("OdGiContextForDbDatabase")->create()));
        OdGsDevicePtr device = HlvSimpleDevice::create(targets, blockrefMethod, services);
        context->setDatabase(services->database.get(), true);
        device->setUserGiContext(context.get());
        OdGsViewPtr view = device->createView(nullptr, false);
        view->setView(OdGePoint3d{0, 0, 0}, OdGePoint3d{0, 0, 1}, OdGeVector3d{0, 1, 0}, 1.0, 1.0,
                      OdGsBaseVectorizeViewDef::kParallel);
        device->addView(view.get());
        view->add(services->database->modelSpace(), nullptr);
        vOdaRunPasses(device.get(), services);
        // Every pass meets the same references.
        const int passes = services->renderMethod == 3 ? 2 : 1;
        // The view's counters add up over the passes, so 3 cyclic references met in two passes
        // stand at 6 and are divided back to 3.
        services->cyclicReferences = view->skippedReferences() / passes;
        services->deepReferences = view->skippedDeepReferences() / passes;
    });
}

void vOdaDwgCloseSession(MyServices *services) {
    // The database goes before the kit is shut down, since it is a kit object. A null session
    // still shuts the kit down, so the call must pair with an initialisation.
    if (services) services->database.release();
    odgsUninitialize();
    odUninitialize();
    delete services;
}
