// The engine commands and queries over a transport whose replies come from
// the fuzz input: the host-interface client's framing, flow control and
// every command's reply handling.
//
// Input: byte 0 picks the operation; byte 1 bit 7 makes the host bus raw
// (every read is an input chunk), otherwise a sane host bus finds the client
// at address 1 with the maximum message length of bytes 2-3 (bit 6 of byte 1:
// a fixed client). The rest are reply chunks: u16 length, a flags byte (bit
// 0: the transport reports more than it delivered, bit 1: no credit follows,
// bit 2: an extra credit comes first), then the bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/heap.h"
#include "platform/uefi/engine_protocol.h"
#include "tool/engine/commands.h"
#include "tool/engine/hdcp.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/engine/tokens.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

struct Chunk {
  std::vector<uint8_t> bytes;
  uint32_t reported;
};

struct Script {
  const uint8_t *data = nullptr;
  size_t size = 0, at = 0;
  bool raw = false, fixed = false;
  uint32_t maxMessage = 0;
  std::deque<Chunk> pending;  // replies the sane host bus owes
} gScript;

bool NextInputChunk(Chunk *chunk, uint8_t *flags) {
  Script &s = gScript;
  if (s.at + 3 > s.size) return false;
  uint32_t length = (uint32_t)(s.data[s.at] | (s.data[s.at + 1] << 8));
  *flags = s.data[s.at + 2];
  s.at += 3;
  if (length > s.size - s.at) length = (uint32_t)(s.size - s.at);
  chunk->bytes.assign(s.data + s.at, s.data + s.at + length);
  chunk->reported = (*flags & 1) ? length + 64 : length;
  s.at += length;
  return true;
}

Chunk FlowControl() { return Chunk{{0x08, 1, 1, 0, 0, 0, 0, 0}, 8}; }

const EFI_GUID *gTarget = &PuxoClientGuid;

EFI_STATUS EFIAPI Read(UINT32, UINT32, VOID *buffer, UINT32 *length) {
  Chunk chunk;
  if (!gScript.pending.empty()) {
    chunk = gScript.pending.front();
    gScript.pending.pop_front();
  } else {
    uint8_t flags = 0;
    if (!NextInputChunk(&chunk, &flags)) return EFI_TIMEOUT;
    if (!gScript.raw && !gScript.fixed) {
      if (flags & 4) {
        gScript.pending.push_back(chunk);
        chunk = FlowControl();
      }
      if (!(flags & 2)) gScript.pending.push_back(FlowControl());
    }
  }
  uint32_t n = (uint32_t)chunk.bytes.size() < *length ? (uint32_t)chunk.bytes.size() : *length;
  if (n != 0) memcpy(buffer, chunk.bytes.data(), n);
  *length = chunk.reported;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Send(UINT32, const VOID *buffer, UINT32 length, UINT8, UINT8 engineAddress) {
  if (gScript.raw || engineAddress != 0 || length < 4) return EFI_SUCCESS;
  const uint8_t *m = static_cast<const uint8_t *>(buffer);
  switch (m[0]) {
    case 0x04: gScript.pending.push_back(Chunk{std::vector<uint8_t>(36, 0), 36}); gScript.pending.back().bytes[0] = 0x84; break;
    case 0x05: {
      Chunk c{std::vector<uint8_t>(28, 0), 28};
      c.bytes[0] = 0x85;
      c.bytes[1] = m[1];
      c.bytes[2] = m[1] == 1 ? 0 : 1;
      GuidToBytes(*gTarget, &c.bytes[4]);
      c.bytes[22] = gScript.fixed ? 0x20 : 0;
      PutLe32(&c.bytes[24], gScript.maxMessage);
      gScript.pending.push_back(c);
      break;
    }
    case 0x06:
      gScript.pending.push_back(Chunk{{0x86, m[1], m[2], 0}, 4});
      gScript.pending.push_back(FlowControl());
      break;
    case 0x07: gScript.pending.push_back(Chunk{{0x87, m[1], m[2], 0}, 4}); break;
    default: break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Reset(UINT32) { return EFI_SUCCESS; }

VOSK_PROTOCOL gProtocol = {nullptr, Read, Send, Reset};

EFI_STATUS EFIAPI Locate(const EFI_GUID *, VOID *, VOID **interface) {
  *interface = &gProtocol;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  *buffer = malloc(size);
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI Free(VOID *buffer) {
  free(buffer);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Stall(UINTN) { return EFI_SUCCESS; }

EFI_BOOT_SERVICES gBootServices;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzQuietStdout();
  gBootServices.LocateProtocol = Locate;
  gBootServices.AllocatePool = Allocate;
  gBootServices.FreePool = Free;
  gBootServices.Stall = Stall;
  gBS = &gBootServices;
  // A real platform's pool refuses a buffer sized by a reply's 4 GB
  // maximum message length; the tool then answers its allocation error.
  SimHeapSetLimit(64u << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  gScript = Script{};
  gScript.data = data;
  gScript.size = size;
  gScript.at = 4;
  gScript.raw = (data[1] & 0x80) != 0;
  gScript.fixed = (data[1] & 0x40) != 0;
  // Large enough for every command, small enough to keep runs quick.
  gScript.maxMessage = (uint32_t)(data[2] | (data[3] << 8));
  ResetGlobalContext();
  GlobalContext.Prompt = 0;
  JovUnsecuredMode = 0;
  for (VoskClientConnection *r : {&EngineConnection, &ManagementQueryConnection, &PraxConnection,
                                  &FwUpdateConnection, &PuxoConnection, &HdcpRxConnection})
    *r = VoskClientConnection{};

  uint8_t bytes[64] = {};
  uint32_t a = 0, b = 0;
  uint16_t version[4];
  switch (data[0] % 14) {
    case 0: gTarget = &FixedClientGuid; { BootMediaInfo info; GetBootMediaInfo(&info); } break;
    case 1: gTarget = &FixedClientGuid; PrepareFrulo(bytes); break;
    case 2: gTarget = &FixedClientGuid; SendDataClear(); break;
    case 3: gTarget = &PuxoClientGuid; GetPartId("NULL"); break;
    case 4: gTarget = &PuxoClientGuid; DeleteToken(); break;
    case 5: gTarget = &HdcpRxClientGuid; ReadHdcpRxStatus(); break;
    case 6: gTarget = &HdcpRxClientGuid; QueryHdcpRxStatus(); break;
    case 7: gTarget = &ManagementClientGuid; GetFwVersion(); GetFwVersionNumbers(version); break;
    case 8: gTarget = &ManagementClientGuid; GetCapabilityRule31(bytes, sizeof bytes); break;
    case 9: gTarget = &ManagementClientGuid; GetFwCapabilities(); QueryMcaCommand8(bytes); break;
    case 10: gTarget = &FwUpdateClientGuid; GetWcodPartitionInfo(&a, &b); break;
    case 11: gTarget = &PraxHostInterfaceClientGuid; QueryPraxIpv4Bytes(bytes, 0); break;
    case 12: gTarget = &PraxHostInterfaceClientGuid; QueryPraxCommand5C(bytes); break;
    default: gTarget = &ManagementClientGuid; QueryMgmtCommand1D(&a); GetPlatformType(&b); break;
  }
  return 0;
}
