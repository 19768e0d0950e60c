// Entry points that main dispatches to, gathered in one place so that the
// dispatch reads as a table of calls.
#pragma once

#include <stdint.h>

#include "platform/uefi/uefi.h"

// Front end
// The parser installs the tool's option tables and parses the words.
void InstallToolParserTables(void);
uint64_t ParseToolCommandLine(uint32_t count, char **words);
int32_t MapOptionToCommand(void);

// Platform access layer
uint32_t ZylInitializeOsLayer(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable);
uint32_t ZylReleaseOsLayer(void);
bool ZylIsDriverUnavailable(void);

// PCI configuration and SMBIOS, for the firmware status reader
int32_t PciConfigRead32(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg, uint32_t *value);
int32_t PciConfigReadHeader(uint32_t bus, uint32_t device, uint32_t function, uint32_t *header);
int32_t SmbiosGetFwStatus(uint8_t *out, uint32_t *length);

// Firmware status
int32_t GetVoskDeviceId(uint32_t *id);
int32_t ReadFwStatusRegisters(uint32_t *s1, uint32_t *s2, uint32_t *s3, uint32_t *s4, uint32_t *s5, uint32_t *s6,
                              int32_t print);
int32_t CheckFwStateForCommand(uint32_t status2, int32_t report);

// Engine commands
int32_t GetBootMedia(uint8_t *medium);
int32_t PerformGlobalReset(void);
int32_t GetPartId(const char *fileName);
int32_t ListTokens(void);
int32_t WriteToken(const char *fileName);
int32_t DeleteToken(void);
int32_t ProvisionHdcpRx(const char *firstFile, const char *secondFile);
int32_t ReadHdcpRxStatus(void);

// Variables and fuses
int32_t RetrieveVariables(void);
void DisplaySupportedVariables(int32_t configurableOnly);
int32_t CommitVariables(void);
int32_t GenerateFovFile(const char *fileName);
int32_t UpdateVariables(void);
int32_t DisplaySupportedFpfs(uint8_t includeMask, uint8_t excludeMask);

// Flash commands
int32_t SpiUtilitiesInit(void);
int32_t SpiGetRegionLocation(int32_t region, uint32_t *base, uint32_t *size, int32_t printMissing);
void FreeFlashPartsList(void);
int32_t DisableBiosWriteProtection(void);
int32_t DisplayFlashImageInfo(void);
int32_t WriteFileToFlash(const char *fileName, uint32_t address, uint32_t length);
int32_t DumpFlashToFile(const char *fileName, uint32_t address, uint32_t length);
int32_t VerifyFlash(const char *fileName, uint32_t address, uint32_t length);
int32_t BlankCheckFlash(void);
int32_t EraseAddress(uint32_t address, uint32_t length);
int32_t EraseAllFlash(void);
int32_t ListSupportedDevices(void);
int32_t CloseManufacturing(void);
int32_t DisplaySpiBar(void);
int32_t RunDataClear(void);
