// A host model for tests: the six collections a host hands to a writer, owned and freed
// together.
#pragma once

#include "platform/hv2gr/hv2gr.h"

namespace testmodel {

struct HostModel {
    LiLines *lines = LiLinesCreate(0, 0);
    PoPoints *points = PoPointsCreate(0);
    TeTexts *texts = TeTextsCreate(0);
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    TrNets *nets = TrNetsCreate(0);
    PtClouds *clouds = PtCloudsCreate();

    HostModel() = default;
    HostModel(const HostModel &) = delete;
    HostModel &operator=(const HostModel &) = delete;
    ~HostModel() {
        vLiLinesDelete(lines);
        vPoPointsDelete(points);
        vTeTextsDelete(texts);
        vYgPolygonsDelete(polygons);
        vTrNetsDelete(nets);
        vPtCloudsDelete(clouds);
    }
};

}  // namespace testmodel
