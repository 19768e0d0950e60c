// Every physical-function id of the gigabit table on a board that names
// nothing but the device: the basic flow with the family's full open
// flags, through the adapter test driver in-process, on the defaults the
// model gives each generation.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"
#include "zyltest_run.h"

namespace {

// The table, by generation.
constexpr uint16_t kPfIds[] = {
    0x1000,                                                              // 1
    0x1001, 0x1004, 0x1008, 0x1009, 0x100C, 0x100D,                      // 2-3
    0x100E, 0x1015, 0x1016, 0x1017, 0x101E, 0x100F, 0x1011, 0x1026,      // 4-6
    0x1027, 0x1028, 0x1010, 0x1012, 0x101D, 0x1079, 0x107A, 0x107B,      // 6-8
    0x108A, 0x1099, 0x109B, 0x10B5,                                      // 8
    0x1013, 0x1014, 0x1018, 0x1076, 0x1077, 0x1078, 0x107C, 0x1019,      // 9-11
    0x101A, 0x1075,                                                      // 11-12
    0x105E, 0x105F, 0x1060, 0x10A0, 0x10A1, 0x10A4, 0x10A5, 0x10BC,      // 13
    0x10C1, 0x10D5, 0x10D9, 0x10DA, 0x107D, 0x107E, 0x107F, 0x10B9,      // 13-14
    0x108B, 0x108C, 0x109A, 0x10D3, 0x10F6, 0xF0F3, 0x150C,              // 15-17
    0x1096, 0x1098, 0x10BA, 0x10BB,                                      // 18
    0x1049, 0x104A, 0x104B, 0x104C, 0x104D, 0x10C4, 0x10C5, 0x1501,      // 19
    0x10BD, 0x10BF, 0x10C0, 0x10C2, 0x10C3, 0x10CB, 0x10CC, 0x10CD,      // 20
    0x10CE, 0x10E5, 0x10F5, 0x294C,                                      // 20
    0x10DE, 0x10DF, 0x1525, 0xF0FC, 0xF0FD, 0xF0FE,                      // 21
    0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1506, 0x1519, 0x1502, 0x1503,      // 22-23
    0x153A, 0x153B, 0x1559, 0x155A,                                      // 24
    0x10A7, 0x10A9, 0x10AA, 0x10AC, 0x10D6, 0x10E2, 0xF0E0,              // 25
    0x10C9, 0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526,      // 26
    0xF0E1,                                                              // 26
    0x0436, 0x0438, 0x043A, 0x043C, 0x0440, 0x1509, 0x150E, 0x150F,      // 27
    0x1510, 0x1511, 0x1516, 0x1527, 0xF0E2,                              // 27
    0x151F, 0x1521, 0x1522, 0x1523, 0x1524, 0x1546, 0xF0F8, 0xF0F9,      // 28
    0x1F40, 0x1F41, 0x1F43, 0x1F45,                                      // 29
    0x1531, 0x1533, 0x1534, 0x1535, 0x1536, 0x1537, 0x1538, 0x157B,      // 30
    0x157C, 0xF0F0, 0x1532, 0x1539, 0xF0F1,                              // 30-31
};

constexpr const char *kFlow[] = {
    "open 3:0.0 0xF0000000", "eeprom check", "start",           "relink 0x2F 0",   "unit tx on",
    "unit rx on",            "loopback 1 3 64", "loopback 0 0 60", "send 2 60",       "release",
};
constexpr size_t kSteps = sizeof(kFlow) / sizeof(kFlow[0]);
constexpr size_t kMacLoopback = 6;

using zyltest_run::Lines;
using zyltest_run::RunScript;

TEST(SweepGigabit, EveryPhysicalFunctionRunsTheBasicFlowOnADefaultBoard) {
  ASSERT_EQ(sizeof(kPfIds) / sizeof(kPfIds[0]), 156u);
  std::string script;
  for (const char *step : kFlow) script += std::string(step) + "\n";
  for (uint16_t id : kPfIds) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x 8086 0000\n", id);
    SCOPED_TRACE(line);
    adaptertest::Board board(line);
    // One answer per step; a run that leaves anything behind adds a line.
    std::vector<std::string> answers = Lines(RunScript(script));
    ASSERT_EQ(answers.size(), kSteps) << RunScript("");
    for (size_t i = 0; i < kSteps; ++i) EXPECT_EQ(answers[i].compare(0, 2, "ok"), 0) << kFlow[i] << ": " << answers[i];
    // Loopback gave back three frames byte for byte, and two went out.
    EXPECT_EQ(answers[kMacLoopback], "ok 3");
    EXPECT_EQ(answers[8], "ok 2");
  }
}

// The client generations' PHY loopback: the standard registers answer
// whatever page the paged writes left selected.
TEST(SweepGigabit, PhyLoopbackOfTheClientGenerations) {
  const std::string script =
      "open 3:0.0 0xF0000000\nstart\nrelink 0x2F 0\nunit tx on\nunit rx on\nloopback 2 3 64\nloopback 0 0 60\n"
      "release\n";
  for (uint16_t id : {0x10D3, 0x10F6, 0x150C}) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x 8086 0000\n", id);
    SCOPED_TRACE(line);
    adaptertest::Board board(line);
    std::vector<std::string> answers = Lines(RunScript(script));
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[5], "ok 3");
    EXPECT_EQ(answers[6], "ok 0");
  }
}

// The physical functions that give virtual functions: the server
// controllers of MAC id 62. Their VFs carry the table's id 0x10CA.
constexpr uint16_t kSriovPfIds[] = {0x10C9, 0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526, 0xF0E1};
constexpr uint16_t kVfId = 0x10CA;

constexpr const char *kVfFlow[] = {
    "open 3:0.0 0xF0000000", "vf enable 2", "vf open 1 0xF0000000", "start", "unit tx on", "send 2 60", "release",
};
constexpr size_t kVfSteps = sizeof(kVfFlow) / sizeof(kVfFlow[0]);
constexpr size_t kVfOpen = 2, kVfSend = 5;

TEST(SweepGigabit, EveryVirtualFunctionSendsThroughItsPhysicalFunctionOnADefaultBoard) {
  std::string script;
  for (const char *step : kVfFlow) script += std::string(step) + "\n";
  for (uint16_t id : kSriovPfIds) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x 8086 0000\n", id);
    SCOPED_TRACE(line);
    adaptertest::Board board(line);
    sim::nic::Function *pf = sim::nic::FunctionOf(0);
    ASSERT_NE(pf, nullptr);
    std::vector<std::string> answers = Lines(RunScript(script));
    ASSERT_EQ(answers.size(), kVfSteps) << RunScript("");
    for (size_t i = 0; i < kVfSteps; ++i)
      EXPECT_EQ(answers[i].compare(0, 2, "ok"), 0) << kVfFlow[i] << ": " << answers[i];
    // The VF took the address its PF derived for it (VF 1: third byte + 1).
    EXPECT_NE(answers[kVfOpen].find("ok vf 1 "), std::string::npos) << answers[kVfOpen];
    EXPECT_EQ(answers[kVfSend], "ok 2");
    ASSERT_EQ(pf->Vfs().size(), 2u);
    EXPECT_EQ(pf->Vfs()[1]->ids().deviceId, kVfId);
    // Both frames left through the PF's port, as sent.
    const sim::nic::gigabit::Traffic &traffic = sim::nic::gigabit::StateOf(*pf).traffic;
    ASSERT_EQ(traffic.wire.size(), 2u);
    for (const auto &frame : traffic.wire) EXPECT_EQ(frame.size(), 60u);
  }
}

// The table's other VF ids belong to physical functions whose SR-IOV the
// module does not serve: their PFs have no VF enable slot, so the layer
// answers it as not implemented.
TEST(SweepGigabit, PhysicalFunctionsWithoutServedVirtualFunctionsRefuseVfEnable) {
  for (uint16_t id : {0x1521, 0x10D3}) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x 8086 0000\n", id);
    SCOPED_TRACE(line);
    adaptertest::Board board(line);
    std::vector<std::string> answers = Lines(RunScript("open 3:0.0 0xF0000000\nvf enable 2\nrelease\n"));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1], "error 0xC86A0003 Not Implemented");
    EXPECT_EQ(answers[2], "ok");
  }
}

}  // namespace
