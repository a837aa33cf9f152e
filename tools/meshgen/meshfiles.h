// Writers of the generator's job files: the part geometry (.PG1), the boundary conditions (.BC1)
// and the channel geometry (.CG1 for the cooling program, the same text as .CG3 for the channel
// network program), in the layout the programs' readers take: a title block, a header line with the
// element and node counts and the two factors, then one line per element and per node, numbers
// separated by blanks (a field widens for numbers beyond its width), no blank before the line end
// (an element line that ends right after its eighth value has no thickness-correction divisor), LF
// line ends.
//
// Each writer returns an empty text on success, else what went wrong ("cannot write 'X': reason").
#pragma once

#include <string>
#include <vector>

#include "tools/meshgen/mouldblock.h"
#include "tools/meshgen/partmesh.h"

namespace meshgen {

// Length unit of a written file: centimetres (both factors 1.0) or millimetres (factors 0.1).
struct FileUnits {
  bool mm = false;
  double dScale() const { return mm ? 10.0 : 1.0; }      // file length units per cm
  double dFactor() const { return mm ? kMmToCm : 1.0; }  // what turns the file's numbers into cm
  const char* sText() const {
    return mm ? "Lengths in mm (thickness factor 0.1, coordinate factor 0.1)"
              : "Lengths in cm (thickness factor 1.0, coordinate factor 1.0)";
  }
};

// Title lines: the first is opened with "/* ", the others indented; a fixed closing line follows.
// Each line is cut to one piece of the title reader (119 characters).
std::string sWritePartGeometry(const std::string& path, const PartMesh& mesh,
                               const std::vector<std::string>& title, FileUnits units);
// One injection gate at the injection node, open over the whole fill; the flow rate at the
// injection node goes into the flow-rate history; the mould opens along z.
std::string sWriteBoundaryConditions(const std::string& path, const PartMesh& mesh);
// Coolant temperature and flow rate 0 on every element: they come from the pipe results or the
// process file.
std::string sWriteChannelGeometry(const std::string& path, const ChannelMesh& channels,
                                  const std::vector<std::string>& title, FileUnits units);

// The mould geometry file (.MG1) of the cooling program: the title block, the header (element and
// node counts, an unused thickness factor and the coordinate factor), per element its number, its
// three nodes and an unused 0, per node its number, x, y, z and code 0.
std::string sWriteMouldGeometry(const std::string& path, const MouldMesh& mould,
                                const std::vector<std::string>& title, FileUnits units);

}  // namespace meshgen
