// What the board core's units share among themselves; devices use board.h.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {

// Each core unit clears its state at power-on (so that a process, such as
// the unit tests, can power the board on more than once), declares its keys,
// and builds itself once the configuration is known.
void MemoryClear();
void MemoryPowerOn();
void ClockClear();
void ClockDeclare();
void FirmwareClear();
void FirmwareDeclare();
void FirmwarePowerOn();
void FirmwarePowerOff();
void PciClear();
void PciDeclare();
void PciPowerOn();

// The virtual clock's timer list, run by AdvanceNanoseconds; it moves the
// clock to each expiry (never backwards) before it signals.
void FirmwareRunTimers(uint64_t until);
void SetNowNanoseconds(uint64_t ns);

// The state.ini keys that start with prefix, in order.
std::vector<std::string> StateKeys(const std::string &prefix);

// The consoles of the system table.
void ConsoleClear();
void ConsolePowerOn(EFI_SYSTEM_TABLE *st, bool withInput, bool withOutput);

// A wait event whose signalled state a device answers (the key event).
EFI_EVENT CreateReadyEvent(std::function<bool()> ready);

// UTF-8 to UTF-16 and back, for the console and the command line.
std::u16string Utf8ToUtf16(const std::string &text);
std::string Utf16ToUtf8(const char16_t *text, size_t length);

}  // namespace sim
