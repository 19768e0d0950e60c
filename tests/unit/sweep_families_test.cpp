// Every device of the 10-gigabit, 10/100, 40-gigabit, first 10-gigabit and
// queue-pair tables, placed on a board that names nothing but the device,
// runs its family's basic flow through the adapter test driver: open at the
// full level, the EEPROM checksum, start, link, loopback byte-exact, leaving
// loopback, sending and release with nothing left behind. A virtual function
// runs through its physical function. Where the family refuses a step for a
// device, the step checks that answer instead.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "zyltest_run.h"

namespace {

// One command and the line it must print; an answer ending in '*' is a
// prefix (the adapter's name, a value the flow reads).
struct Step {
  std::string command;
  std::string answer;
};

struct Outcome {
  int exit = -1;
  std::vector<std::string> lines;
};

Outcome Run(const std::string &ini, const std::vector<Step> &steps) {
  paltest::Board board;
  board.Start(ini);
  std::string script;
  for (const Step &s : steps) script += s.command + "\n";
  Outcome o;
  o.lines = zyltest_run::Lines(zyltest_run::RunScript(script, &o.exit));
  return o;
}

bool Matches(const std::string &line, const std::string &answer) {
  if (!answer.empty() && answer.back() == '*') return line.compare(0, answer.size() - 1, answer, 0, answer.size() - 1) == 0;
  return line == answer;
}

// Runs the steps and checks every answer, that the run left nothing with
// the layer (no line after the last answer) and the driver's exit code.
// Returns the answers for checks across lines.
std::vector<std::string> Sweep(const std::string &what, const std::string &ini, const std::vector<Step> &steps) {
  Outcome o = Run(ini, steps);
  bool refused = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string line = i < o.lines.size() ? o.lines[i] : "(no answer)";
    EXPECT_TRUE(Matches(line, steps[i].answer))
        << what << ": `" << steps[i].command << "` answered `" << line << "`, not `" << steps[i].answer << "`";
    refused = refused || steps[i].answer.rfind("error", 0) == 0;
  }
  for (size_t i = steps.size(); i < o.lines.size(); ++i) ADD_FAILURE() << what << ": after the run: " << o.lines[i];
  EXPECT_EQ(o.exit, refused ? 1 : 0) << what;
  return o.lines;
}

std::string Hex4(uint32_t value) {
  char text[8];
  snprintf(text, sizeof(text), "%04X", value);
  return text;
}

std::string NicLine(uint16_t vendor, uint16_t device) { return "nic.0 = 3:0.0 " + Hex4(vendor) + " " + Hex4(device) + "\n"; }

// The checksum the words give is the one the family keeps in its word.
void ExpectChecksumKept(const std::string &what, const std::vector<std::string> &lines, size_t checksumLine) {
  ASSERT_GT(lines.size(), checksumLine + 1) << what;
  ASSERT_EQ(lines[checksumLine].rfind("ok 0x", 0), 0u) << what;
  EXPECT_EQ(lines[checksumLine].substr(5), lines[checksumLine + 1].substr(3)) << what << ": checksum and its word";
}

// ------------------------------------------------------------ 10-gigabit
// The medium the link line names: 0 copper, 1 fiber (and CX4), 2 QSFP,
// 3 backplane.
struct TenGig {
  uint16_t device;
  char media;
};
constexpr TenGig kTenGig[] = {
    // gorsi
    {0x10B6, '3'}, {0x10C6, '1'}, {0x10C7, '1'}, {0x10C8, '0'}, {0x10DB, '1'}, {0x10DD, '1'}, {0x10E1, '1'},
    {0x10EC, '1'}, {0x10F1, '1'}, {0x10F4, '1'}, {0x1508, '3'}, {0x150B, '0'},
    // hamli
    {0x10D8, '3'}, {0x10F7, '3'}, {0x10F8, '3'}, {0x10F9, '1'}, {0x10FA, '0'}, {0x10FB, '1'}, {0x10FC, '3'},
    {0x1507, '1'}, {0x1514, '3'}, {0x1517, '3'}, {0x151C, '0'}, {0x1529, '1'}, {0x152A, '3'}, {0x154A, '1'},
    {0x154D, '1'}, {0x154F, '1'}, {0x1557, '1'}, {0x1558, '2'}, {0x155D, '1'}, {0xF0C4, '1'},
    // bolsk
    {0x1512, '0'}, {0x1528, '0'}, {0x155C, '0'}, {0x1560, '0'}, {0xF0C2, '0'},
    // cundo
    {0x1562, '0'}, {0x1563, '0'}, {0xF0C6, '0'}, {0xF0C7, '0'},
};

TEST(SweepTenGig, EveryPhysicalFunction) {
  for (const TenGig &d : kTenGig) {
    const std::string what = "10-gigabit " + Hex4(d.device);
    std::vector<std::string> lines =
        Sweep(what, NicLine(0x8086, d.device),
              {{"open 3:0.0 0xE0000000", "ok 03:00.0 *"},
               {"eeprom checksum", "ok 0x*"},
               {"eeprom read 0x3F 1", "ok *"},
               {"start", "ok"},
               {"unit tx on", "ok"},
               {"unit rx on", "ok"},
               {"link", std::string("ok up speed 0x0080 media ") + d.media + " loopback 0"},
               {"loopback 1 3 64", "ok 3"},
               {"loopback 0 0 60", "ok 0"},
               {"release", "ok"}});
    ExpectChecksumKept(what, lines, 1);
  }
}

// A virtual function of each id, through a physical function of its
// generation: the generation's own id by default, the other one named by
// the SR-IOV key. The module serves no cundo virtual function: the layer
// finds no module for it.
TEST(SweepTenGig, EveryVirtualFunction) {
  struct Vf {
    uint16_t vf, pf;
    bool byKey, served;
  } vfs[] = {{0x10ED, 0x10FB, false, true}, {0x152E, 0x10FB, true, true},  {0x1515, 0x1528, false, true},
             {0x1530, 0x1528, true, true},  {0x1565, 0x1563, false, false}, {0x1564, 0x1563, true, false}};
  for (const Vf &v : vfs) {
    const std::string what = "10-gigabit VF " + Hex4(v.vf);
    std::string ini = NicLine(0x8086, v.pf) + (v.byKey ? "nic.0.sriov = 64 " + Hex4(v.vf) + " 180 2\n" : "");
    std::vector<Step> steps = {{"open 3:0.0", "ok 03:00.0 *"}, {"vf enable 2", "ok"}};
    if (v.served) {
      steps.insert(steps.end(), {{"vf open 1 0xE0000000", "ok vf 1 *"},
                                 {"start", "ok"},
                                 {"unit tx on", "ok"},
                                 {"link", "ok up speed *"},
                                 {"send 2 60", "ok 2"},
                                 {"release", "ok"}});
    } else {
      steps.push_back({"list", "ok 3"});
      steps.push_back({"", "  03:00.0 8086:" + Hex4(v.pf) + " 3 *"});
      steps.push_back({"", "  04:10.0 8086:" + Hex4(v.vf) + " - *"});
      steps.push_back({"", "  04:10.2 8086:" + Hex4(v.vf) + " - *"});
      steps.push_back({"vf open 1 0xE0000000", "error 0xC86A4002 Invalid PCI Slot"});
    }
    Sweep(what, ini, steps);
  }
}

// ------------------------------------------------------------ 10/100
struct FastEther {
  uint16_t device;
  uint32_t eepromWords;  // the generation's EEPROM
};
constexpr FastEther kFastEther[] = {
    {0x1029, 64},  {0x1030, 64},  {0x1059, 64},  {0x1209, 64},  {0x1229, 64},  {0x2449, 64},  {0x2459, 64},
    {0x1031, 64},  {0x1032, 64},  {0x1033, 64},  {0x1034, 64},  {0x1038, 64},  {0x1039, 64},  {0x103A, 64},
    {0x103B, 64},  {0x103C, 64},  {0x103D, 64},  {0x103E, 64},  {0x1050, 256}, {0x1051, 256}, {0x1052, 256},
    {0x1053, 256}, {0x1054, 256}, {0x1055, 256}, {0x1056, 256}, {0x1057, 256}, {0x1064, 256}, {0x1065, 256},
    {0x1066, 256}, {0x1067, 256}, {0x1068, 256}, {0x1069, 256}, {0x106A, 256}, {0x106B, 256}, {0x27DC, 256},
    {0x1091, 256}, {0x1092, 256}, {0x1093, 256}, {0x1094, 256}, {0x1095, 256}, {0x10FE, 256},
};

TEST(SweepFastEther, EveryDevice) {
  for (const FastEther &d : kFastEther) {
    const std::string what = "10/100 " + Hex4(d.device);
    std::vector<std::string> lines =
        Sweep(what, NicLine(0x8086, d.device),
              {{"open 3:0.0 0xA8000000", "ok 03:00.0 *"},
               {"eeprom checksum", "ok 0x*"},
               {"eeprom read " + std::to_string(d.eepromWords - 1) + " 1", "ok *"},
               {"start", "ok"},
               {"unit rx on", "ok"},
               {"link", "ok up speed *"},
               {"send 2 60", "ok 2"},
               {"loopback 1 3 64", "ok 3"},
               {"loopback 0 0 60", "ok 0"},
               {"release", "ok"}});
    ExpectChecksumKept(what, lines, 1);
  }
}

// ------------------------------------------------------------ 40-gigabit
// Device 0x154B has no firmware link: its link state is a fixed answer
// (1000 Mb/s full, fiber, loopback 1).
TEST(SweepFortyGig, EveryPhysicalFunction) {
  for (uint16_t device :
       {0x154B, 0x1572, 0x1573, 0x1574, 0x157F, 0x1580, 0x1581, 0x1582, 0x1583, 0x1584, 0x1585, 0xFAFA}) {
    const std::string what = "40-gigabit " + Hex4(device);
    // The family validates no checksum itself: the calculated one is
    // compared with the stored word.
    std::vector<std::string> lines = Sweep(
        what, NicLine(0x8086, device),
        {{"open 3:0.0 0xE0000000", "ok 03:00.0 *"},
         {"eeprom checksum", "ok 0x*"},
         {"eeprom read 0x3F 1", "ok *"},
         {"eeprom check", "error 0xC86A0003 Not Implemented"},
         {"start", "ok"},
         {"link", device == 0x154B ? "ok up speed 0x0020 media 1 loopback 1" : "ok up speed 0x0800 media 3 loopback 0"},
         {"loopback 1 3 64", "ok 3"},
         {"loopback 0 0 60", "ok 0"},
         {"send 2 60", "ok 2"},
         {"stop", "ok"},
         {"release", "ok"}});
    ExpectChecksumKept(what, lines, 1);
  }
}

// The family serves no virtual function of its physical functions: the
// enable operation is not among its slots, and a virtual function opened
// on its own finds no firmware.
TEST(SweepFortyGig, EveryVirtualFunction) {
  struct Vf {
    uint16_t vf, pf;
  } vfs[] = {{0x154C, 0x1572}, {0x1571, 0x1572}, {0xFAFB, 0xFAFA}};
  for (const Vf &v : vfs) {
    const std::string what = "40-gigabit VF " + Hex4(v.vf);
    Sweep(what, NicLine(0x8086, v.pf) + "nic.0.sriov = 64 " + Hex4(v.vf) + " 180 2\n",
          {{"open 3:0.0 0xE0000000", "ok 03:00.0 *"}, {"vf enable 2", "error 0xC86A0003 Not Implemented"}});
    Sweep(what + " alone", NicLine(0x8086, v.vf),
          {{"open 3:0.0 0x60000000", "error 0xC86A2002 Adapter initialization failed"}});
  }
}

// ------------------------------------------------------------ first 10-gigabit
TEST(SweepFirstTenGig, EveryDevice) {
  for (uint16_t device : {0x1048, 0x109E, 0x1A48, 0x1B48}) {
    const std::string what = "first 10-gigabit " + Hex4(device);
    std::vector<std::string> lines = Sweep(what, NicLine(0x8086, device),
                                           {{"open 3:0.0 0xE0000000", "ok 03:00.0 *"},
                                            {"eeprom checksum", "ok 0x*"},
                                            {"eeprom read 63 1", "ok *"},
                                            {"start", "ok"},
                                            {"reg write 0x600 0x7", "ok"},
                                            {"reg write 0x100 0x0403801A", "ok"},
                                            {"link", "ok up speed *"},
                                            {"loopback 1 3 64", "ok 3"},
                                            {"loopback 0 0 60", "ok 0"},
                                            {"send 2 60", "ok 2"},
                                            {"release", "ok"}});
    ExpectChecksumKept(what, lines, 1);
  }
}

// ------------------------------------------------------------ queue-pair 10-gigabit
TEST(SweepQueuePair, EveryDevice) {
  for (uint16_t device : {0x0100, 0x0110}) {
    const std::string what = "queue-pair " + Hex4(device);
    Sweep(what, NicLine(0x1678, device),
          {{"open 3:0.0 0xE0000000", "ok 03:00.0 *"},
           {"start", "ok"},
           {"link", "ok up speed *"},
           {"loopback 2 3 64", "ok 3"},
           {"loopback 0 0 60", "ok 0"},
           {"send 2 60", "ok 2"},
           {"release", "ok"}});
  }
}

}  // namespace
