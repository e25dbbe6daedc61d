// MeshAnalyzer: the mesh module's script binding. It holds one current mesh; every step
// answers with a JSON record, or with an empty text after which lastError() says why.
#include <cstdio>
#include <exception>
#include <fstream>

#include <emscripten/bind.h>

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
    std::string error;
    try {
      std::string bytes(static_cast<size_t>(size), '\0');
      in.seekg(0);
      in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
      if (!ReadStl(bytes, &mesh, &error)) return Fail(error);
    } catch (const std::bad_alloc&) {
      return Fail("out of memory");
    }
    mesh_ = std::move(mesh);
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

  std::string analyze() {
    return Run([&] { return Analyze(mesh_); });
  }

  std::string decimate(double targetVertices, double aspectRatio, double normalDeviation,
                       double hausdorffError) {
    return Run([&] {
      DecimateLimits limits;
      limits.targetVertices = targetVertices > 0 ? static_cast<size_t>(targetVertices) : 0;
      limits.aspectRatio = aspectRatio;
      limits.normalDeviation = normalDeviation;
      limits.hausdorffError = hausdorffError;
      return Decimate(&mesh_, limits);
    });
  }

  std::string weld(double epsilon) {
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
      .function("decimate", &MeshAnalyzer::decimate)
      .function("weld", &MeshAnalyzer::weld)
      .function("removeDegenerates", &MeshAnalyzer::removeDegenerates)
      .function("splitNonManifoldVertices", &MeshAnalyzer::splitNonManifoldVertices)
      .function("fillHoles", &MeshAnalyzer::fillHoles)
      .function("fixNormals", &MeshAnalyzer::fixNormals);
}
