// MeshAnalyzer: the mesh module's script binding. It holds one current mesh; every step
// answers with a JSON record, or with an empty text after which lastError() says why.
#include <cstdio>
#include <exception>
#include <fstream>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "mesh.h"

namespace meshfix {

class MeshAnalyzer {
 public:
  // A failed load leaves no mesh, so no later step works on the previous one.
  bool loadMesh(const std::string& path) {
    mesh_ = TriangleList();
    loaded_ = false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return Fail("cannot open " + path);
    TriangleList mesh;
    StlSkips skips;
    std::string error;
    try {
      std::string bytes(static_cast<size_t>(size), '\0');
      in.seekg(0);
      in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
      if (!ReadStl(bytes, &mesh, &skips, &error)) return Fail(error);
    } catch (const std::bad_alloc&) {
      return Fail("out of memory");
    }
    mesh_ = std::move(mesh);
    skips_ = skips;
    loaded_ = true;
    lastError_.clear();
    return true;
  }

  bool exportMesh(const std::string& path) {
    if (!loaded_) return Fail("No mesh loaded");
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = WriteStlBinary(mesh_);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return Fail("cannot write " + path);
    return true;
  }

  bool hasMesh() const { return loaded_; }
  std::string lastError() const { return lastError_; }

  // With what the reader left out of the file it loaded.
  std::string analyze() {
    return Run([&] {
      Json r = Analyze(mesh_);
      r["skippedNonFinite"] = skips_.nonFinite;
      if (skips_.nonFinite) r["firstNonFinite"] = skips_.firstNonFinite;
      r["skippedDegenerate"] = skips_.degenerate;
      return r;
    });
  }

  // Whether the engine makes a solid of the current mesh as exported; right after a load,
  // of the file as loaded (its skipped triangles count against it).
  std::string checkSolid() {
    return Run([&] { return CheckEngineSolid(mesh_, skips_); });
  }

  // Whether faces of the current mesh cross each other.
  std::string checkCrossing() {
    return Run([&] { return CheckCrossing(mesh_); });
  }

  // `progress` (a function or undefined) is called with the share of collapses done.
  std::string decimate(double targetVertices, double aspectRatio, double normalDeviation,
                       double hausdorffError, emscripten::val progress) {
    return Run([&] {
      DecimateLimits limits;
      if (progress.typeOf().as<std::string>() == "function") {
        limits.progress = [&progress](double share) { progress(share); };
      }
      limits.targetVertices = targetVertices > 0 ? static_cast<size_t>(targetVertices) : 0;
      limits.aspectRatio = aspectRatio;
      limits.normalDeviation = normalDeviation;
      limits.hausdorffError = hausdorffError;
      skips_ = StlSkips();
      return Decimate(&mesh_, limits);
    });
  }

  std::string weld(double epsilon) {
    skips_ = StlSkips();
    return Run([&] { return Weld(&mesh_, epsilon); });
  }
  std::string removeDegenerates(double minArea) {
    return Run([&] { return RemoveDegenerates(&mesh_, minArea); });
  }
  std::string splitNonManifoldVertices() {
    return Run([&] { return SplitNonManifoldVertices(&mesh_); });
  }
  std::string fillHoles(int maxHoleEdges) {
    return Run([&] { return FillHoles(&mesh_, maxHoleEdges); });
  }
  std::string fixNormals() {
    return Run([&] { return FixNormals(&mesh_); });
  }

 private:
  bool Fail(const std::string& message) {
    lastError_ = message;
    return false;
  }

  template <typename Step>
  std::string Run(Step step) {
    if (!loaded_) {
      Fail("No mesh loaded");
      return "";
    }
    try {
      const std::string text = step().dump();
      lastError_.clear();
      return text;
    } catch (const std::bad_alloc&) {
      Fail("out of memory");
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    return "";
  }

  TriangleList mesh_;
  StlSkips skips_;  // of the file loaded, until a step rewrites the mesh
  bool loaded_ = false;
  std::string lastError_;
};

}  // namespace meshfix

EMSCRIPTEN_BINDINGS(meshfix_core) {
  using meshfix::MeshAnalyzer;
  emscripten::class_<MeshAnalyzer>("MeshAnalyzer")
      .constructor<>()
      .function("loadMesh", &MeshAnalyzer::loadMesh)
      .function("exportMesh", &MeshAnalyzer::exportMesh)
      .function("hasMesh", &MeshAnalyzer::hasMesh)
      .function("lastError", &MeshAnalyzer::lastError)
      .function("analyze", &MeshAnalyzer::analyze)
      .function("checkSolid", &MeshAnalyzer::checkSolid)
      .function("checkCrossing", &MeshAnalyzer::checkCrossing)
      .function("decimate", &MeshAnalyzer::decimate)
      .function("weld", &MeshAnalyzer::weld)
      .function("removeDegenerates", &MeshAnalyzer::removeDegenerates)
      .function("splitNonManifoldVertices", &MeshAnalyzer::splitNonManifoldVertices)
      .function("fillHoles", &MeshAnalyzer::fillHoles)
      .function("fixNormals", &MeshAnalyzer::fixNormals);
}
