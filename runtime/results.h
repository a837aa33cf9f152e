// The common text layout of the results files (filling ".FR1", packing ".PR1", cooling ".CR1",
// warpage ".WR1") and of the XY data files (global ".GX1", nodal ".PX1", mould temperature history
// ".CX1"), written by the filling, cooling and warpage programs and parsed by the front end:
//
//    -----------------------------...        header: dashed line, title, date, job path, dashes
//    ** <title> **
//
//    Date/time : Sun Mar  5 07:08:09 2017
//    File path : <job path>
//    -----------------------------...
//   [Type_ofStyleStr]                        results files only: style code (+ one more line in
//   00002                                    the warpage file), [EOF], empty line
//   [EOF]
//
//   [Flow_ResultsStr]                        blocks: tag, head line, item lines, rows, [EOF]
//      Glength= 3   |   Npen= 1   |   Item=  2
//      StrIndx= 21001  |  Long= 3  |  Wide= 1  |  NodElm= 0101  |  Color= 0
//      ...
//   [EOF]
//
// The front end finds blocks by their tag lines and items by their numbers (items.h), so the line
// texts below are binding character for character. Each writer has its own spelling of the head
// and item lines; the forms are named after their writers. A writer opens the file (a failed open
// is returned, never written through), writes header, style block and blocks, then closes it; the
// close tells whether every write reached the file. Rows are printed by the writer with its own
// row format through vResultsPrintf.
//
// The reader at the end parses such a file back into its parts, for tests and for programs that
// read an exchanged file of this layout.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// ---- Header ------------------------------------------------------------------------------------
// What follows the header and how long its dashed lines are.
enum class ResultsLayout {
  Results,        // 69 dashes, " \n" twice, then the style block
  XYData,         // 71 dashes (nodal XY data, mould temperature history), " \n" and "\n"
  GlobalXYData,   // 94 dashes (global XY data), " \n" and "\n"
};
constexpr int kResultsDashes = 69;
constexpr int kXYDataDashes = 71;
constexpr int kGlobalXYDataDashes = 94;

// Title texts of the header.
constexpr char kTitleFillingResults[] = "DEDI-DEDE/Surface Filling Results File";
constexpr char kTitleThermosetFillingResults[] = "DEDI-DEDE/D-Uradi Filling Results File";
constexpr char kTitlePackingResults[] = "DEDI-DEDE/Surface PAcking Results File";
constexpr char kTitleThermosetPackingResults[] = "DEDI-DEDE/D-Uradi PAcking Results File";
constexpr char kTitleGlobalXYData[] =
    "DEDI-DEDE/Surface Max. Pres/Mflow rate/X-Y-Z clamping force vs. time output data";
constexpr char kTitleNodalXYData[] = "DEDI-DEDE/Surface nodal variable vs. time output data";
constexpr char kTitleCoolingResults[] = "COOL/Surface Cooling Results File";
constexpr char kTitleMouldTemperatureHistory[] =
    "ZELKON-COOL/D-Uradi Each Eelm MoldTemp. vs. time output data";
constexpr char kTitleWarpageResults[] = "WARP/Surface Warpage Results File";

// ---- Style block -------------------------------------------------------------------------------
constexpr char kStyleTag[] = "Type_ofStyleStr";
constexpr char kStyleSurface[] = "00002";   // the surface model this suite analyses: always written
constexpr char kStyleShell[] = "00001";     // the shell-style value of the format, never written

// ---- Blocks ------------------------------------------------------------------------------------
// Block names (the tag line is the name in square brackets).
constexpr char kBlockFlow[] = "Flow_ResultsStr";
constexpr char kBlockAirTraps[] = "Atrp_ResultsStr";
constexpr char kBlockVelocity[] = "Fvel_ResultsStr";
constexpr char kBlockFibre[] = "Fibr_ResultsStr";
constexpr char kBlockPack[] = "Pack_ResultsStr";
constexpr char kBlockCool[] = "Cool_ResultsStr";
constexpr char kBlockWarp[] = "Warp_ResultsStr";
constexpr char kBlockWarpResidual[] = "Warp_Residual_ResultsStr";
constexpr char kBlockWarpThermal[] = "Warp_Thermal_ResultsStr";
constexpr char kBlockTime[] = "Time_Data";
constexpr char kBlockGlobalXY[] = "Flpk_Globl_XYData";
constexpr char kBlockNodalPressureXY[] = "Flpk_Pnode_XYData";
constexpr char kBlockNodalTemperatureXY[] = "Flpk_Tnode_XYData";
constexpr char kBlockMouldTemperatureXY[] = "Cool_Telem_XYData";
constexpr char kEndTag[] = "[EOF]";

// NodElm codes: what the rows of an item stand for.
constexpr char kNodeScalar[] = "0101";
constexpr char kElementScalar[] = "0201";
constexpr char kElementVector[] = "0204";     // three components
constexpr char kNodeMarkers[] = "0401";       // node marker list
constexpr char kWarpNodeValues[] = "1108";
constexpr char kElementPair[] = "2102";       // two values per element
constexpr char kXYSeries[] = "0";

// Spellings of the block head line "Glength= | Npen= | Item=". Npen is 1 in results files and
// equals Glength in XY data files; the forms fill it in themselves.
enum class BlockHeadForm {
  // "   Glength= %ld   |   Npen= 1   |   Item= %d\n": filling, air traps, first velocity block,
  // fibres, packing, cooling, warpage total (the filling block's "%2d" gives the same text for
  // its two-digit counts; the others' fixed counts are these numbers)
  Results,
  // "   Glength= %ld    |   Npen= 1   |  Item= %ld\n": warpage residual and thermal blocks
  WarpParts,
  // "   Glength= %d     |  Npen= 1   |  Item= %d\n": second velocity block
  VelocityClasses,
  // "   Glength= %ld  |   Npen= %ld   |   Item= %2d\n": global XY data
  GlobalXY,
  // " Glength= %5d    |   Npen= %5d   |   Item= %d\n": nodal XY data, time block of the first
  // writing
  XYTimeFirst,
  // " Glength= %ld   |   Npen= %ld   |   Item= %d\n": nodal XY data, node blocks of the first
  // writing; mould temperature history, element block
  XYSeriesFirst,
  // "   Glength= %ld   |   Npen= %ld   |   Item= %ld\n": nodal XY data, later writings
  XYLater,
  // " Glength= %ld     |   Npen= %5d   |   Item= %d\n": mould temperature history, time block
  MouldHistoryTime,
};

// Spellings of the item line "StrIndx= | Long= | Wide= | NodElm= | Color=". Long is always the
// block's row count (Glength).
enum class ItemLineForm {
  // "   StrIndx= %d  |  Long= %ld  |  Wide= %ld  |  NodElm= %s  |  Color= %d\n": filling, both
  // velocity blocks, packing, cooling, warpage
  Results,
  // "   StrIndx= %d  |  Long= %ld   |   Wide= %ld  |  NodElm= %s  |  Color= %d\n": air traps
  AirTraps,
  // "   StrIndx= %d  |  Long= %ld   | Wide= %ld  |  NodElm= %s  |  Color= %d\n": fibre directions
  Fibre,
  // "   StrIndx= %d  |  Long= %ld  |  Wide= %ld  |  NodElm=  %s  |  Color= %d\n": global XY data
  GlobalXY,
  // " StrIndx= %d  |   Long= %5d   |  Wide= %ld  |  NodElm= %s  |  Color= %d\n": nodal XY data,
  // time block of the first writing
  XYTimeFirst,
  // " StrIndx= %d  |  Long= %ld   |   Wide= %ld   |   NodElm= %s   |   Color= %d\n": nodal XY
  // data, node blocks of the first writing
  XYSeriesFirst,
  // "   StrIndx= %d  |  Long= %ld   |   Wide=  %ld   |   NodElm= %s   |   Color= %d\n": nodal XY
  // data, time block of later writings
  XYTimeLater,
  // "   StrIndx= %d  |  Long= %ld   |   Wide= %ld   |   NodElm= %s   |   Color= %d\n": nodal XY
  // data, node blocks of later writings
  XYSeriesLater,
  // " StrIndx= %d  |   Long= %5d   |   Wide= %ld   |   NodElm= %s   |  Color= %d\n": mould
  // temperature history, time block
  MouldHistoryTime,
  // " StrIndx= %d  |   Long= %ld   |   Wide= %ld   |   NodElm= %s   |   Color= %d\n": mould
  // temperature history, element block
  MouldHistorySeries,
};

// One item of a block.
struct ResultsItem {
  int iStrIndx = 0;                   // item number (items.h)
  long nWide = 1;                     // values per row of the item
  std::string sNodElm = kNodeScalar;  // what the rows stand for
  int iColor = 0;                     // display code
  long nLong = 0;                     // rows of the item: set by the reader (writers write Glength)
};

// ---- Writing -----------------------------------------------------------------------------------
struct ResultsFile {
  std::string name;
  FILE* stream = nullptr;     // null while closed or after a failed open
  bool bWriteFailed = false;  // a write went wrong (or was tried without an open stream)
  bool bNonFinite = false;    // a value came out as nan or inf: the file is no result (kept after close)
};

// Opens `name` with fopen `mode` ("w" truncates, "a" appends a block to an existing file), trying
// `tries` times with `pause_ms` between tries (pOpenWithRetries, runtime/platform.h). Returns false when it could not be opened; the
// stream then stays null and nothing is written.
bool bOpenResultsFile(ResultsFile& f, const std::string& name, const char* mode, int tries = 1,
                      int pause_ms = 0);

// Closes the file. False when it was not open, when a write failed, when the close failed or when
// a value to be written was not a finite number (bNonFinite then tells them apart; such a file is
// removed at the close: it never held the value, nor anything after it).
bool bCloseResultsFile(ResultsFile& f);

// Prints text (a row, an empty line) in the writer's own format. A text in which a value prints as
// nan or inf (in any case, with or without sign) is not written and marks the file bNonFinite:
// no results file of the suite may hold one, so the writer's close reports the run as failed.
void vResultsPrintf(ResultsFile& f, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes text as it stands, without the check for nan and inf: for rows built by a writer that
// has checked every value in them (large rows copied from an earlier file).
void vResultsWrite(ResultsFile& f, std::string_view text);

// Rows printed away from their file (for one, by another thread) to be written later, in order:
// the text and where each printf of it ended, so that the writing treats a value that is not
// finite exactly as vResultsPrintf of the same pieces would.
struct ResultsText {
  std::string text;
  std::vector<size_t> piece_ends;
  void vClear() {
    text.clear();
    piece_ends.clear();
  }
};
void vTextPrintf(ResultsText& t, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the pieces of `t` in turn as vResultsPrintf would have written them.
void vResultsWriteText(ResultsFile& f, const ResultsText& t);

// The run-time library's fixed-form date text, "Sun Mar  5 07:08:09 2017\n" (English weekday and
// month, day of month right-aligned in three places with the blank, 24 characters and the line
// end), built from the fields alone, independent of any locale.
std::string sDateText(const std::tm& t);
std::string sLocalDateText(std::time_t t);   // of the local time of `t`

// Fixes the moment the header's " Date/time : " line shows (tests); 0 returns to the clock.
void vSetResultsTime(std::time_t t);

// The header: dashed line, " ** title **", empty line, " Date/time : ", " File path : " with the
// whole job path, dashed line, then the blank lines of the layout (results files: " \n" twice;
// XY data files: " \n" and "\n").
void vWriteResultsHeader(ResultsFile& f, ResultsLayout layout, const std::string& title,
                         const std::string& job_path);

// "[Type_ofStyleStr]", "00002", the extra line when given (the warpage file's residual-stress
// flag), "[EOF]", then an empty line.
void vWriteStyleBlock(ResultsFile& f, const char* extra_line = nullptr);

// The start of a block: its tag line "[name]", the head line with Glength = rows and
// Item = items.size(), and one item line per item (Long = rows). Rows follow, then the end line.
void vWriteBlockStart(ResultsFile& f, const char* name, BlockHeadForm head, long rows,
                      ItemLineForm form, const std::vector<ResultsItem>& items);
void vWriteBlockTag(ResultsFile& f, const char* name);
void vWriteBlockHead(ResultsFile& f, BlockHeadForm head, long rows, long items);
void vWriteItemLine(ResultsFile& f, ItemLineForm form, const ResultsItem& item, long rows);

// "[EOF]\n", or "[EOF]\n\n" where the layout has an empty line after it (nodal XY data file, time
// block of the mould temperature history).
void vWriteBlockEnd(ResultsFile& f, bool empty_line_after = false);

// ---- Reading -----------------------------------------------------------------------------------
struct ResultsRow {
  long iLabel = 0;              // node, element, running or time record number
  std::vector<double> values;   // all values of the row, item after item
};

struct ResultsBlock {
  std::string name;             // tag without the brackets
  long nGlength = 0;
  long nNpen = 0;
  long nItems = 0;              // the Item= field as written
  std::vector<ResultsItem> items;
  std::vector<ResultsRow> rows;
  bool bEnded = false;          // closed by its own "[EOF]" line (not by the next tag or the end)
};

struct ResultsContent {
  int nDashes = 0;
  std::string title;
  std::string date_text;        // without its line end
  std::string job_path;
  bool bHasStyle = false;       // results file (with style block) or XY data file
  std::string style_code;
  std::vector<std::string> style_extra;   // lines after the style code
  std::vector<ResultsBlock> blocks;
};

// Parses a file (LF or CRLF line ends). False with a message naming the line on a missing file or
// a line that does not fit the layout. A block may end without "[EOF]" (bEnded false).
bool bReadResultsFile(const std::string& name, ResultsContent& content, std::string& error);
bool bParseResults(const std::string& text, ResultsContent& content, std::string& error);

// The first inconsistency of parsed content, empty when there is none: a block not ended by
// "[EOF]", Item= not the number of item lines, Long or the row count not Glength, Npen not 1
// (results) or Glength (XY data), a row whose value count is not the sum of the Wide fields, a
// results file whose style code is not "00002".
std::string sCheckResults(const ResultsContent& content);

const ResultsBlock* pFindBlock(const ResultsContent& content, const std::string& name);
