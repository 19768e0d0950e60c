// The engine's firmware status registers and the state checks commands run
// before they talk to the engine.
#pragma once

#include <stdint.h>

// Location of the engine's host-interface function.
constexpr uint32_t kVoskBus = 0;
constexpr uint32_t kVoskDevice = 15;
constexpr uint32_t kVoskFunction = 0;
constexpr uint32_t kMakerVendorId = 0x8086;

// FWSTS1 fields.
constexpr uint32_t kFwsts1CurrentStateMask = 0xF;
constexpr uint32_t kFwsts1CurrentStateFunctional = 2;
constexpr uint32_t kFwsts1ManufacturingMode = 1u << 4;
constexpr uint32_t kFwsts1ModeShift = 16;
constexpr uint32_t kFwsts1ModeMask = 0xF;
constexpr uint32_t kModeNormal = 0;
constexpr uint32_t kModeUnsecuredJumper = 4;
constexpr uint32_t kModeUnsecuredMessage = 5;
constexpr uint32_t kModeSix = 6;

// FWSTS2 fields.
constexpr uint32_t kFwsts2PhaseShift = 28;
constexpr uint32_t kFwsts2PhaseMask = 0xF;
constexpr uint32_t kFwsts2PhaseStatusShift = 16;
constexpr uint32_t kFwsts2PhaseStatusMask = 0xFF;

int32_t CheckVoskStatus(int32_t *hidden);
int32_t ReadFwStatusRegisters(uint32_t *s1, uint32_t *s2, uint32_t *s3, uint32_t *s4, uint32_t *s5, uint32_t *s6,
                              int32_t print);
int32_t GetFwStatusRegister(int32_t index, uint32_t *value);
int32_t GetCurrentVarnState(uint8_t *phase, uint8_t *phaseStatus, int32_t print);
int32_t CheckVarnFunctionalState(void);
int32_t CheckFwStateForCommand(uint32_t status2, int32_t report);
int32_t CheckUnsecuredOpMode(void);
int32_t GetVoskDeviceId(uint32_t *id);
// Name of an engine phase (FWSTS2 bits 31:28).
const char *GetVarnPhaseName(uint32_t phase);
