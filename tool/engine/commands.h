// Short commands to the engine's fixed and management clients: the boot
// medium, the global reset, the preparation of the firmware image before a
// flash update, the data clear after it, and the engine-only reset.
#pragma once

#include <stdint.h>

constexpr int32_t kVoskVarnDisabled = 369;
constexpr int32_t kVoskGlobalResetFailed = 393;
constexpr int32_t kVoskEngineUnreachable = 397;
constexpr int32_t kVoskEngineResetFailed = 401;

// The fixed client's boot-medium reply.
struct BootMediaInfo {
  uint32_t header;
  uint32_t reserved;
  uint32_t PhysicalData;  // low byte: the boot medium, 2 = SPI flash
  uint32_t PhysicalDeviceArea;
  uint32_t LogicalData;
};
constexpr uint32_t kBootMediaReplyLength = 20;

// Image-preparation states in the reply's flags byte.
constexpr uint8_t kFruloNotStarted = 0;
constexpr uint8_t kFruloInProgress = 1;
constexpr uint8_t kFruloDone = 2;

// Decoders of the fixed client's replies. The boot medium reads what did
// not arrive as zero; so does the preparation, once at least one byte came
// (an empty reply is refused); a result reply must hold its header. They
// return 0, or the status the command ends with.
int32_t DecodeBootMediaReply(const uint8_t *reply, uint32_t length, BootMediaInfo *info);
int32_t DecodeFruloReply(const uint8_t *reply, uint32_t length, uint8_t *result, uint8_t *flags);
int32_t DecodeResultReply(const uint8_t *reply, uint32_t length, uint8_t *result);

int32_t GetBootMediaInfo(BootMediaInfo *info);
int32_t GetBootMedia(uint8_t *medium);
int32_t IsSpiBootMedia(int32_t *flag);
int32_t PromoteWarmToGlobalReset(int32_t flag);
int32_t PerformGlobalReset(void);
// Returns the engine's result byte (0 success) or a transport status; flags
// is written only when the exchange succeeded.
int32_t PrepareFrulo(uint8_t *flags);
int32_t SendDataClear(void);
int32_t RequestJovReset(int32_t verbose);

// Engine result codes of group 0x0A replies.
const char *McaResultText(int32_t code);
void TraceMcaStatus(int32_t code);
// The tool status of a non-zero group 0x0A result code.
int32_t MapMcaResult(int32_t code);
