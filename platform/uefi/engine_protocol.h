// The engine's host-interface protocol, as the platform firmware publishes
// it: a message transport to the engine firmware. Our own definition, from
// what the tool needs of it.
#pragma once

#include "platform/uefi/uefi.h"

// {3C7BC880-41F8-4869-AEFC-870A3ED28299}
inline constexpr EFI_GUID VoskProtocolGuid = {0x3C7BC880, 0x41F8, 0x4869,
                                              {0xAE, 0xFC, 0x87, 0x0A, 0x3E, 0xD2, 0x82, 0x99}};

// Reads the next message from the engine. Length: in, the bytes the buffer
// may take; out, the bytes read. Blocking is always 1 from the tool; a read
// that waits too long answers EFI_TIMEOUT.
typedef EFI_STATUS(EFIAPI *VOSK_READ_MESSAGE)(UINT32 Device, UINT32 Blocking, VOID *Buffer, UINT32 *Length);
// Sends one message from a host address to an engine address.
typedef EFI_STATUS(EFIAPI *VOSK_SEND_MESSAGE)(UINT32 Device, const VOID *Buffer, UINT32 Length, UINT8 HostAddress,
                                              UINT8 EngineAddress);
// Resets the host side of the transport; the tool calls it once per connect
// and does not depend on its result.
typedef EFI_STATUS(EFIAPI *VOSK_RESET)(UINT32 Device);

struct VOSK_PROTOCOL {
  VOID *Reserved;  // slot 0: not used by the tool
  VOSK_READ_MESSAGE ReadMsg;
  VOSK_SEND_MESSAGE SendMsg;
  VOSK_RESET Reset;
};
static_assert(offsetof(VOSK_PROTOCOL, ReadMsg) == 8, "slot 1");
static_assert(offsetof(VOSK_PROTOCOL, SendMsg) == 16, "slot 2");
static_assert(offsetof(VOSK_PROTOCOL, Reset) == 24, "slot 3");

// The time-out status, the one failure the tool tells apart.
constexpr EFI_STATUS kVoskTimeout = EFI_TIMEOUT;
