// Link state and test traffic.
#include <stdlib.h>
#include <string.h>

#include "tests/tools/zyltest/commands.h"

namespace {

// The link state record the modules fill.
struct LinkState {
  uint32_t Size;
  uint8_t LinkEstablished;
  uint32_t LinkSpeedDuplex;
  uint32_t LinkFlowControl;
  uint8_t MediaPresent;
  uint32_t MediaType;
  uint32_t LoopbackMode;
};
static_assert(sizeof(LinkState) == 28, "link state layout");

// Frames: at least the minimum Ethernet frame (shorter ones are padded by
// the hardware and could not come back byte-exact), at most a jumbo frame.
constexpr uint32_t kMinFrame = 60;
constexpr uint32_t kMaxFrame = 16128;
constexpr uint32_t kMaxFrameCount = 1000000;
// The layer's loopback modes (0 none to 6 mPHY) and flow-control settings
// (0 none to 3 full); past them the layer's answers speak of other things.
constexpr uint32_t kLastLoopbackMode = 6;
constexpr uint32_t kLastFlowControl = 3;
// A frame that has not come back after this long is lost.
constexpr uint32_t kReceivePolls = 1000;
constexpr uint32_t kReceivePollMicroseconds = 1000;
// The modules' per-frame flag records; larger than any of them.
constexpr uint32_t kFlagBytes = 64;
// Local experimental EtherType: nothing on a wire takes these frames for
// its own.
constexpr uint16_t kTestEtherType = 0x88B5;
constexpr uint32_t kFrameTooLarge = 0x2022;

// Destination and source address, type, frame number, then a pattern that
// moves with the number so a frame from an earlier round never matches.
void FillFrame(uint8_t *frame, uint32_t size, const uint8_t *destination, const uint8_t *source, uint32_t number) {
  memcpy(frame, destination, 6);
  memcpy(frame + 6, source, 6);
  frame[12] = (uint8_t)(kTestEtherType >> 8);
  frame[13] = (uint8_t)kTestEtherType;
  frame[14] = (uint8_t)(number >> 24);
  frame[15] = (uint8_t)(number >> 16);
  frame[16] = (uint8_t)(number >> 8);
  frame[17] = (uint8_t)number;
  for (uint32_t i = 18; i < size; ++i) frame[i] = (uint8_t)(number + i);
}

bool FrameArguments(ZyltestSession *session, const char *countWord, const char *sizeWord, uint32_t minCount,
                    uint32_t *count, uint32_t *size) {
  if (!ZyltestNumber32(session, countWord, kMaxFrameCount, count) ||
      !ZyltestNumber32(session, sizeWord, kMaxFrame, size))
    return false;
  if (*count < minCount) {
    ZyltestFail(session, kZylInvalidParameter, "COUNT must be %u or more", minCount);
    return false;
  }
  if (*size < kMinFrame) {
    ZyltestFail(session, kZylInvalidParameter, "SIZE must be %u to %u bytes", kMinFrame, kMaxFrame);
    return false;
  }
  return true;
}

// The text of a word for a detail line.
const char *TextOf(ZYL_STATUS status) {
  const char *text = ZylGetStatusText(status);
  return text != nullptr ? text : "(no text)";
}

// Says what became of a frame the adapter did not take as it was: a
// frame cut to the adapter's largest one still went out.
void SendFailed(ZyltestSession *session, ZYL_STATUS status, uint32_t n, uint32_t count) {
  if (status == ZylStatusOf(kFrameTooLarge, "The packet size is too large for this adapter"))
    ZyltestFail(session, status, "frame %u of %u sent cut short: %s", n, count, TextOf(status));
  else
    ZyltestFail(session, status, "frame %u of %u not sent: %s", n, count, TextOf(status));
}

}  // namespace

ZYL_STATUS ZyltestLink(ZyltestSession *session, const ZyltestArgs *) {
  LinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  ZYL_STATUS status = ZylGetLinkState(session->Adapter, &state);
  if (status == 0)
    ZyltestOk(session, " %s speed 0x%04X media %u loopback %u", state.LinkEstablished ? "up" : "down",
              state.LinkSpeedDuplex, state.MediaType, state.LoopbackMode);
  return status;
}

// Renegotiates with autonegotiation on, advertising SPEEDS (speed/duplex
// bits) and asking for flow control FC, waiting for the link; prints the
// link state with the flow control in force.
ZYL_STATUS ZyltestRelink(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t speeds = 0, fc = 0;
  if (!ZyltestNumber32(session, args->Words[0], 0xFFFF, &speeds) ||
      !ZyltestNumber32(session, args->Words[1], kLastFlowControl, &fc))
    return kZylInvalidParameter;
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof(settings));
  settings.Size = sizeof(settings);
  ZYL_STATUS status = ZylGetLinkSettings(session->Adapter, &settings);
  if (status != 0) return status;
  settings.AutoNegEnabled = 1;
  settings.AutoNegAdvertisedSpeedDuplex = speeds;
  settings.AutoNegAdvertisedFlowControl = fc;
  settings.LoopbackMode = kZylLinkNone;
  settings.WaitForLink = 1;
  LinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  status = ZylResetLink(session->Adapter, &settings, &state);
  if (status == 0)
    ZyltestOk(session, " %s speed 0x%04X fc %u", state.LinkEstablished ? "up" : "down", state.LinkSpeedDuplex,
              state.LinkFlowControl);
  return status;
}

// Sets the loopback mode through a link reset, then sends each frame and
// waits for it to come back byte-exact. The adapter stays in the mode;
// mode 0 with COUNT 0 leaves loopback. FORCED, when given, is the forced
// speed/duplex the mode runs at (external loopback's speed).
ZYL_STATUS ZyltestLoopback(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t mode = 0, count = 0, size = 0, forced = 0;
  if (!ZyltestNumber32(session, args->Words[0], kLastLoopbackMode, &mode) ||
      !FrameArguments(session, args->Words[1], args->Words[2], 0, &count, &size) ||
      (args->Count > 3 && !ZyltestNumber32(session, args->Words[3], 0xFFFF, &forced)))
    return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = session->Adapter;
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof(settings));
  settings.Size = sizeof(settings);
  ZYL_STATUS status = ZylGetLinkSettings(adapter, &settings);
  if (status != 0) return status;
  settings.LoopbackMode = mode;
  if (args->Count > 3) settings.ForcedSpeedDuplex = forced;
  LinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  status = ZylResetLink(adapter, &settings, &state);
  if (status != 0) return status;

  uint8_t address[6];
  if (ZylReadAdapterMacAddress(adapter, address) != 0) memset(address, 0xFF, sizeof(address));
  uint8_t *sent = (uint8_t *)malloc(size);
  uint8_t *back = (uint8_t *)malloc(kMaxFrame);
  uint8_t flags[kFlagBytes];
  if (sent == nullptr || back == nullptr) status = ZylStatusAllocationFailed();
  for (uint32_t n = 0; n < count && status == 0; ++n) {
    FillFrame(sent, size, address, address, n);
    memset(flags, 0, sizeof(flags));
    status = ZylTransmitData(adapter, sent, size, flags);
    if (status != 0) {
      SendFailed(session, status, n + 1, count);
      break;
    }
    // Any answer but success means nothing has come in yet.
    uint32_t length = 0;
    ZYL_STATUS received = 1;
    for (uint32_t poll = 0; poll < kReceivePolls && received != 0; ++poll) {
      length = kMaxFrame;
      memset(flags, 0, sizeof(flags));
      received = ZylReceiveData(adapter, back, &length, flags);
      if (received != 0) ZylDelayMicroseconds(kReceivePollMicroseconds);
    }
    if (received != 0) {
      status = ZyltestFail(session, ZyltestStatusNoFrame(), "frame %u of %u did not come back (last answer 0x%08X)",
                           n + 1, count, received);
    } else if (length != size) {
      status = ZyltestFail(session, ZyltestStatusFrameChanged(), "frame %u of %u came back with %u bytes, not %u",
                           n + 1, count, length, size);
    } else if (memcmp(sent, back, size) != 0) {
      uint32_t at = 0;
      while (sent[at] == back[at]) ++at;
      status = ZyltestFail(session, ZyltestStatusFrameChanged(), "frame %u of %u came back changed at byte %u", n + 1,
                           count, at);
    }
  }
  free(sent);
  free(back);
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}

// Sends COUNT broadcast frames, each waited for.
ZYL_STATUS ZyltestSend(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t count = 0, size = 0;
  if (!FrameArguments(session, args->Words[0], args->Words[1], 1, &count, &size)) return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = session->Adapter;
  uint8_t source[6], broadcast[6];
  memset(broadcast, 0xFF, sizeof(broadcast));
  if (ZylReadAdapterMacAddress(adapter, source) != 0) memset(source, 0, sizeof(source));
  uint8_t *frame = (uint8_t *)malloc(size);
  if (frame == nullptr) return ZylStatusAllocationFailed();
  uint8_t flags[kFlagBytes];
  ZYL_STATUS status = 0;
  for (uint32_t n = 0; n < count && status == 0; ++n) {
    FillFrame(frame, size, broadcast, source, n);
    memset(flags, 0, sizeof(flags));
    status = ZylTransmitDataAndWait(adapter, frame, size, 0, flags);
    if (status != 0) SendFailed(session, status, n + 1, count);
  }
  free(frame);
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}
