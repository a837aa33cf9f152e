#include "model/exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/units.h"
#include "runtime/labelled.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;

// Writes a whole file through `write`, then reopens it for reading with the title block checked.
template <typename Write>
FILE* pWriteAndReopen(const TempDir& dir, const char* name, Write write, std::string* text) {
  const std::string path = (dir.path() / name).string();
  FILE* out = std::fopen(path.c_str(), "w");
  EXPECT_NE(out, nullptr);
  write(out);
  EXPECT_EQ(std::fclose(out), 0);
  *text = harness::readFile(path);
  FILE* in = std::fopen(path.c_str(), "r");
  EXPECT_NE(in, nullptr);
  vCheckTitleBlock(in);
  return in;
}

FILE* pReopenText(const TempDir& dir, const char* name, const std::string& text) {
  const std::string path = (dir.path() / name).string();
  harness::writeFile(path, text);
  FILE* in = std::fopen(path.c_str(), "r");
  EXPECT_NE(in, nullptr);
  vCheckTitleBlock(in);
  return in;
}

ResidualStressRecord SampleStress(long e) {
  ResidualStressRecord r;
  r.element = e;
  r.stress1 = -1.2345678e7 * static_cast<double>(e);
  r.stress2 = 4.5e6;
  r.fibre_switch = 1;
  r.skin = 0.25;
  r.orientation = 0.875;
  const double c = std::cos(0.3 * static_cast<double>(e)), s = std::sin(0.3 * static_cast<double>(e));
  r.e1 = {c, s, 0.0};
  r.e2 = {-s, c, 0.0};
  r.n = {0.0, 0.0, 1.0};
  return r;
}

// Values printed with "%le" carry 7 significant digits, "%lf" 6 decimals.
void ExpectNearRelative(double expected, double got) {
  EXPECT_NEAR(expected, got, 5e-7 * std::fabs(expected) + 1e-12);
}

TEST(ExchangeLayout, ResidualStressFileRoundTrip) {
  TempDir dir;
  std::vector<ResidualStressRecord> written;
  for (long e = 1; e <= 4; ++e) written.push_back(SampleStress(e));
  std::string text;
  FILE* in = pWriteAndReopen(dir, "job.RS1", [&](FILE* out) {
    vWriteResidualStressTitle(out);
    for (const auto& r : written) vWriteResidualStressRecord(out, r);
  }, &text);
  // The title and the record line, character for character.
  const auto lines = harness::lines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " /* DEDI-DEDE Residual Stress Result Profile */");
  EXPECT_EQ(lines[1],
            "1 -1.234568e+07 4.500000e+06  1 0.250000 0.875000 9.553365e-01 2.955202e-01 "
            "0.000000e+00 -2.955202e-01 9.553365e-01 0.000000e+00 0.000000e+00 0.000000e+00 "
            "1.000000e+00");
  for (const auto& w : written) {
    ResidualStressRecord r;
    ASSERT_EQ(eReadResidualStressRecord(in, r), RecordRead::Record);
    EXPECT_EQ(r.element, w.element);
    ExpectNearRelative(w.stress1, r.stress1);
    ExpectNearRelative(w.stress2, r.stress2);
    EXPECT_EQ(r.fibre_switch, w.fibre_switch);
    EXPECT_DOUBLE_EQ(r.skin, w.skin);
    EXPECT_DOUBLE_EQ(r.orientation, w.orientation);
    for (int k = 0; k < 3; ++k) {
      ExpectNearRelative(w.e1[k], r.e1[k]);
      ExpectNearRelative(w.e2[k], r.e2[k]);
      ExpectNearRelative(w.n[k], r.n[k]);
    }
    EXPECT_TRUE(bResidualStressRecordSound(r));
  }
  ResidualStressRecord r;
  EXPECT_EQ(eReadResidualStressRecord(in, r), RecordRead::End);
  std::fclose(in);
}

TEST(ExchangeLayout, PartTemperatureFilesRoundTrip) {
  TempDir dir;
  std::string text;
  FILE* in = pWriteAndReopen(dir, "job.PT1", [](FILE* out) {
    vWritePartTemperatureTitle(out);
    for (long e = 1; e <= 3; ++e) vWritePartTemperatureRecord(out, {e, 231.5 - 10.0 * e});
  }, &text);
  EXPECT_EQ(text,
            " /* DEDI-DEDE Post-filling end part temperature */\n"
            "1  2.215000e+02\n"
            "2  2.115000e+02\n"
            "3  2.015000e+02\n");
  for (long e = 1; e <= 3; ++e) {
    PartTemperatureRecord r;
    ASSERT_EQ(eReadPartTemperatureRecord(in, r), RecordRead::Record);
    EXPECT_EQ(r.element, e);
    EXPECT_DOUBLE_EQ(r.temperature, 231.5 - 10.0 * e);
  }
  PartTemperatureRecord t;
  EXPECT_EQ(eReadPartTemperatureRecord(in, t), RecordRead::End);
  std::fclose(in);

  in = pWriteAndReopen(dir, "job.CT1", [](FILE* out) {
    vWritePartProfileTitle(out);
    vWritePartProfileRecord(out, {1, 45.12345, 47.5});
    vWritePartProfileRecord(out, {12, -3.25, 1.0e-3});
  }, &text);
  EXPECT_EQ(text,
            " /* COOL Part Temperature Profile for WARP*/\n"
            "        1   4.512345e+01   4.750000e+01\n"
            "       12   -3.250000e+00   1.000000e-03\n");
  PartProfileRecord p;
  ASSERT_EQ(eReadPartProfileRecord(in, p), RecordRead::Record);
  EXPECT_EQ(p.element, 1);
  EXPECT_DOUBLE_EQ(p.face1, 45.12345);
  EXPECT_DOUBLE_EQ(p.face2, 47.5);
  ASSERT_EQ(eReadPartProfileRecord(in, p), RecordRead::Record);
  EXPECT_EQ(p.element, 12);
  EXPECT_DOUBLE_EQ(p.face1, -3.25);
  EXPECT_DOUBLE_EQ(p.face2, 1.0e-3);
  EXPECT_EQ(eReadPartProfileRecord(in, p), RecordRead::End);
  std::fclose(in);
}

// What the readers make of lines the writers do not write: CRLF line ends and blank lines are
// read through, a short or non-finite record is broken, a line without a leading number ends.
TEST(ExchangeLayout, ReadersJudgeEachLine) {
  TempDir dir;
  FILE* in = pReopenText(dir, "job.PT1",
                         " /* title */\r\n"
                         "1  2.5e+01\r\n"
                         "\r\n"
                         "   \n"
                         "2  nan\n"
                         "3\n"
                         "4  abc\n"
                         "5  7.0 extra fields are ignored\n"
                         "end of records\n"
                         "6  8.0\n");
  const std::vector<std::pair<long, RecordRead>> expected = {
      {1, RecordRead::Record}, {2, RecordRead::Broken}, {3, RecordRead::Broken},
      {4, RecordRead::Broken}, {5, RecordRead::Record}};
  for (const auto& [element, result] : expected) {
    PartTemperatureRecord r;
    EXPECT_EQ(eReadPartTemperatureRecord(in, r), result) << "element " << element;
    EXPECT_EQ(r.element, element);
  }
  PartTemperatureRecord r;
  EXPECT_EQ(eReadPartTemperatureRecord(in, r), RecordRead::End);
  std::fclose(in);

  in = pReopenText(dir, "job.RS1",
                   " /* t */\n"
                   "1 1e6 2e6  0 1.0 1.0 1 0 0 0 1 0 0 0 1\r\n"
                   "2 1e6 2e6  0 1.0 1.0 1 0 0 0 1 0 0 0\n"       // one value short
                   "3 1e6 2e6  0.5 1.0 1.0 1 0 0 0 1 0 0 0 1\n"   // field 4 not an integer
                   "4 1e6 inf  0 1.0 1.0 1 0 0 0 1 0 0 0 1\n");
  ResidualStressRecord s;
  EXPECT_EQ(eReadResidualStressRecord(in, s), RecordRead::Record);
  EXPECT_EQ(s.n[2], 1.0);
  EXPECT_EQ(eReadResidualStressRecord(in, s), RecordRead::Broken);
  EXPECT_EQ(eReadResidualStressRecord(in, s), RecordRead::Broken);
  EXPECT_EQ(eReadResidualStressRecord(in, s), RecordRead::Broken);
  EXPECT_EQ(s.element, 4);
  EXPECT_EQ(eReadResidualStressRecord(in, s), RecordRead::End);
  std::fclose(in);

  in = pReopenText(dir, "job.CT1", " /* t */\n       7   1.0\n");
  PartProfileRecord p;
  EXPECT_EQ(eReadPartProfileRecord(in, p), RecordRead::Broken);
  EXPECT_EQ(eReadPartProfileRecord(in, p), RecordRead::End);
  std::fclose(in);
}

TEST(ExchangeLayout, ResidualStressRecordTest) {
  struct Case {
    const char* what;
    Vector3 e1, e2, n;
    double orientation;
    double stress1;
    bool sound;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"unit orthogonal frame", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0, 1e6, true},
      {"e1 of length 0.99", {0.99, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0, 1e6, true},
      {"e1 of length 0.98", {0.98, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0, 1e6, true},
      {"e2 of length 1.02", {1, 0, 0}, {0, 1.02, 0}, {0, 0, 1}, 1.0, 1e6, true},
      {"e1 of length 1.03", {1.03, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0, 1e6, false},
      {"n of length 0.97", {1, 0, 0}, {0, 1, 0}, {0, 0, 0.97}, 1.0, 1e6, false},
      {"zero normal", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 1.0, 1e6, false},
      {"e1.e2 of 0.02", {1, 0, 0}, {0.02, 0.9998, 0}, {0, 0, 1}, 1.0, 1e6, true},
      {"e1.e2 of 0.021", {1, 0, 0}, {0.021, 0.99978, 0}, {0, 0, 1}, 1.0, 1e6, false},
      {"e2.n of 0.021", {1, 0, 0}, {0, 1, 0}, {0, 0.021, 0.99978}, 1.0, 1e6, false},
      {"e1.n of 0.021", {0.99978, 0, 0.021}, {0, 1, 0}, {0, 0, 1}, 1.0, 1e6, false},
      {"orientation 0", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0, 1e6, true},
      {"orientation above 1", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0001, 1e6, false},
      {"orientation below 0", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -0.1, 1e6, false},
      {"non-finite stress", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0, nan, false},
      {"non-finite component", {1, 0, nan}, {0, 1, 0}, {0, 0, 1}, 1.0, 1e6, false},
  };
  for (const Case& c : cases) {
    ResidualStressRecord r;
    r.element = 1;
    r.e1 = c.e1;
    r.e2 = c.e2;
    r.n = c.n;
    r.orientation = c.orientation;
    r.stress1 = c.stress1;
    EXPECT_EQ(bResidualStressRecordSound(r), c.sound) << c.what;
  }

  ResidualStressRecord r;
  r.e1 = {0.99, 0, 0};
  r.e2 = {0, 0, 0};
  r.n = {0, 3, 4};
  vNormaliseResidualStressFrame(r);
  EXPECT_DOUBLE_EQ(r.e1[0], 1.0);
  EXPECT_EQ(r.e2, (Vector3{0, 0, 0}));
  EXPECT_DOUBLE_EQ(r.n[1], 0.6);
  EXPECT_DOUBLE_EQ(r.n[2], 0.8);
}

}  // namespace

TEST(ExchangeLayout, PartProfileRecordsOfEveryElementButConnectors) {
  // Triangles have a record whatever their code; of the two-node elements only connectors lack one.
  struct Case {
    int node3, code;
    bool record;
  };
  for (const Case& c : {Case{23, 1, true}, Case{23, kConnectorCode, true}, Case{23, 0, true}, Case{0, 2, true},
                        Case{0, 3, true}, Case{0, 1, true}, Case{0, kConnectorCode, false}})
    EXPECT_EQ(bHasPartProfileRecord(c.node3, c.code), c.record) << c.node3 << " " << c.code;
}
