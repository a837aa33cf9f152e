// Writers of the generator's job files (see meshfiles.h for the layout).
#include "tools/meshgen/meshfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace meshgen {

namespace {

constexpr int kTitleLineMax = 119;         // title lines are read in pieces of 119 characters
constexpr int kInjectionGateFlag = 2;      // [Gate_Info] flag of an (open) injection gate

// The closing line of every title block: short and fixed, so that no cut can lose the "*/".
const char* const kTitleEnd = "   written by meshgen */";

// An output file that reports, once closed, whether every write went through.
class OutFile {
 public:
  explicit OutFile(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "w")) {
    if (!f_) error_ = "cannot write '" + path + "': " + std::strerror(errno);
  }
  ~OutFile() {
    if (f_) std::fclose(f_);
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  FILE* f() const { return f_; }
  bool bOpen() const { return f_ != nullptr; }
  std::string sClose() {
    if (!f_) return error_;
    const bool failed = std::ferror(f_) != 0;
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    if (failed || !closed) error_ = "writing '" + path_ + "' failed";
    return error_;
  }

 private:
  std::string path_;
  FILE* f_;
  std::string error_;
};

// The title block and the header line.
void vWriteHead(FILE* f, const std::vector<std::string>& title, int elements, int nodes, double factor) {
  for (size_t i = 0; i < title.size(); ++i) {
    const std::string line = (i == 0 ? "/* " : "   ") + title[i];
    std::fprintf(f, "%s\n", line.substr(0, kTitleLineMax).c_str());
  }
  std::fprintf(f, "%s\n", kTitleEnd);
  std::fprintf(f, "%6d %6d  %lf  %lf\n", elements, nodes, factor, factor);
}

// The node lines of a 1-based mesh (coordinates in cm), node code 0.
template <typename Mesh>
void vWriteNodes(FILE* f, const Mesh& mesh, double scale) {
  for (int k = 1; k <= mesh.iNodes(); ++k)
    std::fprintf(f, " %6d    %lf    %lf    %lf    %3d\n", k, mesh.x[k] * scale, mesh.y[k] * scale,
                 mesh.z[k] * scale, 0);
}

}  // namespace

std::string sWritePartGeometry(const std::string& path, const PartMesh& mesh,
                               const std::vector<std::string>& title, FileUnits units) {
  OutFile out(path);
  if (!out.bOpen()) return out.sClose();
  FILE* f = out.f();
  const double scale = units.dScale();
  vWriteHead(f, title, mesh.iElements(), mesh.iNodes(), units.dFactor());
  for (int e = 1; e <= mesh.iElements(); ++e)
    std::fprintf(f, " %6d %6d %6d %6d  %lf  %3d   0   0\n", e, mesh.n1[e], mesh.n2[e], mesh.n3[e],
                 mesh.size[e] * scale, mesh.code[e]);
  vWriteNodes(f, mesh, scale);
  return out.sClose();
}

std::string sWriteBoundaryConditions(const std::string& path, const PartMesh& mesh) {
  OutFile out(path);
  if (!out.bOpen()) return out.sClose();
  FILE* f = out.f();
  // Open from 0 to 100 % of the volume.
  std::fprintf(f, "[Gate_Info]\n");
  std::fprintf(f, " %6d %5d  %lf  %lf  %lf  %lf  %lf  %lf\n", mesh.injection_node, kInjectionGateFlag,
               0.0, 0.0, 100.0, 0.0, 0.0, 0.0);
  std::fprintf(f, "[EOF]\n");
  std::fprintf(f, "[Gate_Flow_Rate_Info]\n");
  std::fprintf(f, " %6d\n", 1);
  std::fprintf(f, " %6d\n", mesh.injection_node);
  // No element is left out of the clamping force.
  std::fprintf(f, "[ClampForce_Info]\n");
  std::fprintf(f, " %6d  %lf  %lf  %lf\n", 1, 0.0, 0.0, 1.0);
  std::fprintf(f, " %6d\n", 0);
  return out.sClose();
}

std::string sWriteChannelGeometry(const std::string& path, const ChannelMesh& channels,
                                  const std::vector<std::string>& title, FileUnits units) {
  OutFile out(path);
  if (!out.bOpen()) return out.sClose();
  FILE* f = out.f();
  const double scale = units.dScale();
  vWriteHead(f, title, channels.iElements(), channels.iNodes(), units.dFactor());
  for (int e = 1; e <= channels.iElements(); ++e)
    std::fprintf(f, " %6d %6d %6d %6d  %lf  %3d  %lf  %lf\n", e, channels.n1[e], channels.n2[e], 0,
                 channels.diameter * scale, kChannelCode, 0.0, 0.0);
  vWriteNodes(f, channels, scale);
  return out.sClose();
}

std::string sWriteMouldGeometry(const std::string& path, const MouldMesh& mould,
                                const std::vector<std::string>& title, FileUnits units) {
  OutFile out(path);
  if (!out.bOpen()) return out.sClose();
  FILE* f = out.f();
  vWriteHead(f, title, mould.iElements(), mould.iNodes(), units.dFactor());
  for (int e = 1; e <= mould.iElements(); ++e)
    std::fprintf(f, " %6d %6d %6d %6d  %lf\n", e, mould.n1[e], mould.n2[e], mould.n3[e], 0.0);
  vWriteNodes(f, mould, units.dScale());
  return out.sClose();
}

}  // namespace meshgen
