// Private to the adapter layer core: the dispatch pattern every generic
// adapter operation shares, with each position's answers for an invalid
// handle and an empty slot taken from the table of positions.
#pragma once

#include "src/zyl.h"

// Debug categories of the generic API.
constexpr uint32_t kZylTraceRegisterRead = kZylDebugMacRead;
constexpr uint32_t kZylTraceRegisterWrite = kZylDebugMacWrite;
constexpr uint32_t kZylTracePhyRead = kZylDebugPhyRead;
constexpr uint32_t kZylTracePhyWrite = kZylDebugPhyWrite;
constexpr uint32_t kZylTraceInit = kZylDebugInit;
constexpr uint32_t kZylTraceRelease = kZylDebugRelease;
constexpr uint32_t kZylTraceLinkDelay = kZylDebugLink;
constexpr uint32_t kZylTraceDriverStop = kZylDebugDriverStop;
constexpr uint32_t kZylTraceEntry = kZylDebugEntry;
constexpr uint32_t kZylTraceAdapterReset = kZylDebugEntry | kZylDebugHardware;
constexpr uint32_t kZylTraceLinkReset = kZylDebugEntry | kZylDebugLink;
constexpr uint32_t kZylTraceEeprom = kZylDebugEeprom;
constexpr uint32_t kZylTraceFlash = kZylDebugFlash;
constexpr uint32_t kZylTraceTimeSync = kZylDebugFeature;
constexpr uint32_t kZylTraceDma = kZylDebugDma;
constexpr uint32_t kZylTracePciCommand = kZylDebugPci | kZylDebugInit;
constexpr uint32_t kZylTraceFirmwareFailure = kZylDebugPhyType | kZylDebugEntry;

// Builders of status words of the adapter layer core.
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

// What a call answers on a handle that names no open adapter: its answer
// for an invalid handle, but the record of a refused open (a valid handle
// until its release) gets "Adapter handle is invalid" where that answer is
// the plain invalid-parameter value, which has no text.
ZYL_STATUS ZylNotOpen(const void *handle);

template <typename R>
inline R ZylNotOpenAnswer(bool, R invalid, const void *) {
  return invalid;
}
inline ZYL_STATUS ZylNotOpenAnswer(bool plainStatus, ZYL_STATUS invalid, const void *handle) {
  return plainStatus ? ZylNotOpen(handle) : invalid;
}

constexpr bool ZylSameText(const char *a, const char *b) {
  return *a == *b && (*a == '\0' || ZylSameText(a + 1, b + 1));
}

#define S ZylStatusAdapterHandleInvalid()
#define NI ZylStatusNotImplemented()
#define ZYL_OP(pos, name, ret, args, invalid, empty)                                             \
  template <>                                                                                    \
  struct ZylSlotAnswers<pos> {                                                                   \
    static ret Invalid() { return static_cast<ret>(invalid); }                                   \
    static ret Empty() { return static_cast<ret>(empty); }                                       \
    static constexpr bool kPlainStatus = ZylSameText(#invalid, "1") && ZylSameText(#empty, "NI"); \
    static ret NotOpen(const void *handle) { return ZylNotOpenAnswer(kPlainStatus, Invalid(), handle); } \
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
// The public operations' check: an open adapter's handle.
#define ZYL_OPEN(handle) ZylIsAdapterOpen((handle))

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
  if (!ZYL_OPEN(adapter)) return ZylSlotAnswers<P>::NotOpen(adapter);
  return ZylCallSlot<P>(adapter, args...);
}

bool ZylIsNotImplemented(ZYL_STATUS status);
