// Timing of whole builds through the pipeline for the benchmark programs: a fresh
// pipeline per run (parse, solve, build), the median of the runs and the triangles of the
// result. Figures only.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "pipeline/vexa_pipeline.h"

namespace bench {

struct BuildFigure {
  double medianMs = 0;
  size_t triangles = 0;
};

struct BuildOptions {
  int segments = 96;
  int runs = 3;
  bool colours = false;
  bool meshExport = false;  // also time the mesh export the tool encodes
};

inline BuildFigure TimeBuild(const std::string& doc, const std::string& vid, const BuildOptions& o) {
  std::vector<double> ms;
  size_t triangles = 0;
  for (int i = 0; i < o.runs; ++i) {
    vexamanifold::VexaPipeline p;
    p.segments = o.segments;
    p.wantColors = o.colours;
    const auto t0 = std::chrono::steady_clock::now();
    const kernel::Manifold s = p.Build(doc, vid);
    if (o.meshExport) triangles = s.GetMeshGL().NumTri();
    const auto t1 = std::chrono::steady_clock::now();
    if (!o.meshExport) triangles = s.NumTri();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], triangles};
}

}  // namespace bench
