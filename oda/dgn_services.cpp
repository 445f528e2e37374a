// The DGN services object: kit initialisation, reading a design file, its units, the
// vectorize run over the first visible view and the close.
#include <algorithm>
#include <string>

#include "base/msg.h"
#include "oda/oda.h"

namespace {
// The three setters below each pass a lambda that changes one field of the triangulation
// parameters; the module name and the label are kept here for all of them.
template <class F>
void changeTriangulation(const char *what, F change) {
    vOdaChangeTriangulation("TG_ModelerGeometry", "Teigha DGN", what, change);
}
}  // namespace

MyDgnServices::~MyDgnServices() = default;

void MyDgnServices::setNormalTolerance(double degrees) {
    changeTriangulation("normaltolerance", [&](wrTriangulationParams &p) { p.normalTolerance = degrees; });
}

void MyDgnServices::setSurfaceTolerance(double tolerance) {
    changeTriangulation("surfaceTolerance", [&](wrTriangulationParams &p) { p.surfaceTolerance = tolerance; });
}

void MyDgnServices::setDistanceBetweenKnots(int knots) {
    // The count is narrowed to 16 bits, so callers have to stay within 0 to 65535.
    changeTriangulation("distance between knots",
                        [&](wrTriangulationParams &p) { p.maxNumGridLines = static_cast<uint16_t>(knots); });
}

// Negative codes get 1.0 as well, so the DWG table is asked for codes 0 to 20 and nothing else.
double dOdaDgnUnitFactor(int code) {
    // Codes outside the table (above 20) keep the factor of construction.
    return code >= 0 && code <= 20 ? dOdaDwgUnitFactor(code) : 1.0;
}

// The caller owns the returned session and ends it with vOdaDgnCloseSession, which undoes both
// initialisations made here.
MyDgnServices *pOdaDgnOpenSession(const char *path) {
    auto *services = new OdStaticRxObject<MyDgnServices>();
    services->path = path;
    odInitialize(services);
    odgsInitialize();
    services->progressMeter().disableOutput(true);
    return pOdaOpenGuarded<MyDgnServices>(
        services,
        [&] {
            odrxLoadModule("TG_Db", false);
            OdString kitPath(path, kOdCodePage1252);
            // A null database makes the loader return false. The unit factor is stored only after
            // this test, because it is read from the database.
            services->database = services->readFile(kitPath, 64, false);
            if (services->database.isNull()) return false;
            services->unitFactor = dOdaDgnUnitFactor(services->database->getMasterUnits());
            return true;
        },
        vOdaDgnCloseSession);
}

// Entry 255 becomes the model's background. On a white background the other white entries turn
// black, or they would vanish against it: 0xFFFFFFFF becomes 0, as the top byte is masked out of
// the comparison. The loop stops at 254 so that the background itself stays white.
void vOdaDgnDevicePalette(const OdDgDatabase *db, uint32_t palette[256]) {
    std::copy(db->colorTable(), db->colorTable() + 256, palette);
    palette[255] = db->activeModel()->getBackground();
    if ((palette[255] & 0xFFFFFF) == 0xFFFFFF)
        for (int i = 0; i < 255; ++i)
            if ((palette[i] & 0xFFFFFF) == 0xFFFFFF) palette[i] = 0;
}

void vOdaDgnVectorize(MyDgnServices *services, OdaImportTargets *targets, int blockrefMethod) {
    boOdaGuarded([&] {
        OdGsDevicePtr device = HlvSimpleDeviceDgn::create(targets, blockrefMethod, services);
        OdDgDatabase *db = services->database.get();
        uint32_t palette[256];
        vOdaDgnDevicePalette(db, palette);
        device->setLogicalPalette(palette, 256);
        // Has to be set before the loop, where device is reassigned to the result of
        // oddgSetupModelView. The cast holds because create built this very class.
        static_cast<HlvSimpleDeviceDgn *>(device.get())->background = palette[255];
        OdDgViewGroup *group = db->activeViewGroup();
        if (!group) return;
        // The model is drawn once, through the first visible view: every visible view
        // shows the same elements, and drawing each would import them again.
        for (const auto &item : group->elements) {
            auto *view = odCast<OdDgView>(item.get());
            // Items that are no view and views that are switched off are passed over; if none
            // remains, nothing is drawn.
            if (!view || !view->getVisibleFlag()) continue;
            OdSmartPtr<OdGiContextForDgDatabase> context = OdGiContextForDgDatabase::createObject(db, view);
            device = oddgSetupModelView(db->activeModel(), view, device.get(), context.get(), true);
            vOdaRunPasses(device.get(), services);
            break;
        }
    });
}

// The database goes first, while the kit is still initialised, then the two initialisations are
// undone in reverse order, and services, which odInitialize was given, is deleted last. The kit is
// shut down for a null pointer too, so each call has to match one opening.
void vOdaDgnCloseSession(MyDgnServices *services) {
    if (services) services->database.release();
    odgsUninitialize();
    odUninitialize();
    delete services;
}
