// Private to the adapter layer core: the dispatch pattern every generic
// adapter operation shares, with each position's answers for an invalid
// handle and an empty slot taken from the table of positions.
#pragma once

#include "src/zyl.h"

// Debug categories of the generic API.
constexpr uint32_t kZylTraceRegisterRead = 0x2;
constexpr uint32_t kZylTraceRegisterWrite = 0x4;
constexpr uint32_t kZylTracePhyRead = 0x80;
constexpr uint32_t kZylTracePhyWrite = 0x100;
constexpr uint32_t kZylTraceInit = 0x200;
constexpr uint32_t kZylTraceRelease = 0x400;
constexpr uint32_t kZylTraceLinkDelay = 0x1000;
constexpr uint32_t kZylTraceDriverStop = 0x4000;
constexpr uint32_t kZylTraceEntry = 0x10000;
constexpr uint32_t kZylTraceAdapterReset = 0x10800;
constexpr uint32_t kZylTraceLinkReset = 0x11000;
constexpr uint32_t kZylTraceEeprom = 0x40000;
constexpr uint32_t kZylTraceFlash = 0x80000;
constexpr uint32_t kZylTraceTimeSync = 0x100000;
constexpr uint32_t kZylTraceDma = 0x200000;
constexpr uint32_t kZylTracePciCommand = 0x400200;
constexpr uint32_t kZylTraceFirmwareFailure = 0x810000;

// Status codes of the adapter layer core.
constexpr uint32_t kZylCodeFlashMissing = 0x200D;
constexpr uint32_t kZylCodeNoSignature = 0x201E;
constexpr uint32_t kZylCodeWrongModule = 0x201F;

ZYL_STATUS ZylStatusAdapterInitFailed(void);
ZYL_STATUS ZylStatusWrongModule(void);
ZYL_STATUS ZylStatusFlashMissing(void);

template <typename F>
struct ZylReturnOf;
template <typename R, typename... A>
struct ZylReturnOf<R (*)(A...)> {
  typedef R Type;
};

template <uint32_t Position>
struct ZylSlotAnswers;

#define S ZylStatusAdapterHandleInvalid()
#define NI ZylStatusNotImplemented()
#define ZYL_OP(pos, name, ret, args, invalid, empty)         \
  template <>                                                \
  struct ZylSlotAnswers<pos> {                               \
    static ret Invalid() { return static_cast<ret>(invalid); } \
    static ret Empty() { return static_cast<ret>(empty); }   \
  };
#define ZYL_OP_CUSTOM ZYL_OP
#define ZYL_MODULE_OP(pos, name, ret, args)
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP
#undef S
#undef NI

template <uint32_t P>
using ZylSlotReturn = typename ZylReturnOf<typename ZylSlotOf<P>::Op>::Type;

#define ZYL_VALID(handle) ZylIsAdapterHandleValid((handle), __FILE__, __LINE__)

// Calls position P of a handle already known to be valid; an empty slot
// gives the position's empty-slot answer.
template <uint32_t P, typename... A>
inline ZylSlotReturn<P> ZylCallSlot(ZYL_ADAPTER *adapter, A... args) {
  typename ZylSlotOf<P>::Op op = ZylSlotOf<P>::Get(adapter);
  if (op == nullptr) return ZylSlotAnswers<P>::Empty();
  return op(adapter, args...);
}

// The whole pattern: handle check, then the slot or its empty answer.
template <uint32_t P, typename... A>
inline ZylSlotReturn<P> ZylDispatch(ZYL_ADAPTER *adapter, A... args) {
  if (!ZYL_VALID(adapter)) return ZylSlotAnswers<P>::Invalid();
  return ZylCallSlot<P>(adapter, args...);
}

bool ZylIsNotImplemented(ZYL_STATUS status);
