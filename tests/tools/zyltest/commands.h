// The driver's commands, one function each; the table in commands.cpp
// names them. A new command is a function here and a row there.
#pragma once

#include "tests/tools/zyltest/zyltest.h"

// The run itself.
ZYL_STATUS ZyltestQuit(ZyltestSession *session, const ZyltestArgs *args);

// Adapters: discovery, open and release, device control, registers.
ZYL_STATUS ZyltestList(ZyltestSession *session, const ZyltestArgs *args);
// Refused while the current place still holds an adapter. A failed open can return a handle too:
// with `keep` it stays in session->Adapter although the result is an error, otherwise it is
// released at once. The `keep` word is dropped before FLAGS is parsed, and FLAGS is 0 when left
// out.
ZYL_STATUS ZyltestOpen(ZyltestSession *session, const ZyltestArgs *args);
// OFF is in bytes and becomes a dword index, so 0x10 reads dword 4. On a segment without a root
// bridge no access is made and the result is ok with 0xFFFFFFFF.
ZYL_STATUS ZyltestConfigRead(ZyltestSession *session, const ZyltestArgs *args);
// An ok does not prove that a write took place: on a segment without a root bridge the value is
// dropped and the result is still ok.
ZYL_STATUS ZyltestConfigWrite(ZyltestSession *session, const ZyltestArgs *args);
// Clears session->Adapter even when the layer returns an error, so a second release stops at the
// open-adapter check instead of passing on a stale handle.
ZYL_STATUS ZyltestRelease(ZyltestSession *session, const ZyltestArgs *args);
// Parks the current handle in its own slot, then moves the chosen slot's handle into
// session->Adapter and empties that slot. A handle thus sits in one spot only, and
// ZyltestReleaseAll gives it back once. Parking comes first so that choosing the current place
// again keeps its adapter.
ZYL_STATUS ZyltestHandle(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestStart(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestStop(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestReset(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestRegRead(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestRegWrite(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestMac(ZyltestSession *session, const ZyltestArgs *args);

// The register access paths.
ZYL_STATUS ZyltestAccess(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestSecondaryRead(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestSecondaryWrite(ZyltestSession *session, const ZyltestArgs *args);

// EEPROM and flash.
ZYL_STATUS ZyltestEepromRead(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestEepromWrite(ZyltestSession *session, const ZyltestArgs *args);
// Read Words[1] only when Count is 2: entries past Count can be left from an earlier line.
ZYL_STATUS ZyltestEepromImage(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestEepromCheck(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestEepromChecksum(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestFlashId(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestFlashRead(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestFlashWrite(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestFlashErase(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestFlashVerify(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestFlashShared(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestOtpRead(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestOtpWrite(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestModuleRead(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestModuleUpdate(ZyltestSession *session, const ZyltestArgs *args);

// Link and test traffic.
ZYL_STATUS ZyltestLink(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestLoopback(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestRelink(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestSend(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestUnit(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestOffload(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestMethod(ZyltestSession *session, const ZyltestArgs *args);

// The PHY and the pluggable module.
ZYL_STATUS ZyltestPhy(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestSfpRead(ZyltestSession *session, const ZyltestArgs *args);

// The bypass controller of the bypass boards.
ZYL_STATUS ZyltestBypassMode(ZyltestSession *session, const ZyltestArgs *args);
// The table lets a single argument through, so only this function can refuse CODE without ENABLE.
ZYL_STATUS ZyltestBypassWatchdog(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestBypassClear(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestVfEnable(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestVfList(ZyltestSession *session, const ZyltestArgs *args);
ZYL_STATUS ZyltestVfOpen(ZyltestSession *session, const ZyltestArgs *args);
// Whether an open line ends with `keep`: a refused open's record stays.
bool ZyltestKeepsRefused(const ZyltestArgs *args);
ZYL_STATUS ZyltestPba(ZyltestSession *session, const ZyltestArgs *args);
