// Our own definitions of the UEFI interfaces the tool uses, written from the
// public UEFI standard. Only what the code needs is declared; layouts of
// tables and protocols follow the standard so that real firmware and the
// simulated board can both serve them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Firmware passes arguments in registers and stack slots that differ from the usual convention on
// Unix-like targets. Without this attribute on a pointer type, or on a callback handed to
// firmware, arguments would arrive in the wrong registers.
#define EFIAPI __attribute__((ms_abi))

// One byte wide, as the table and protocol layouts expect. Any non-zero value counts as true, so
// compare against zero rather than against 1.
typedef uint8_t BOOLEAN;
typedef int64_t INTN;
// Fixed at 64 bits, which ties every layout in this header to 64-bit firmware. The offset
// assertions further down would not hold with a 32-bit width.
typedef uint64_t UINTN;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
// Two bytes on every compiler, unlike wchar_t, so string literals written as u"..." have the right
// element type for firmware calls.
typedef char16_t CHAR16;
typedef char CHAR8;
typedef void VOID;
typedef UINTN EFI_STATUS;
// Handles and events are both plain void pointers, so the compiler accepts one in place of the
// other. Argument order has to be checked by eye.
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;
typedef UINTN EFI_TPL;

// The first three fields are stored as integers in machine order and the last eight as single
// bytes, so the memory image differs from the printed form in the first half. Alignment is four
// bytes.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
// 4 + 2 + 2 + 8 leaves no room for padding. Firmware compares and copies these as 16-byte values,
// and EFI_CONFIGURATION_TABLE relies on the size to place its pointer at offset 16.
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID is 16 bytes");

// Compares contents, not addresses. Firmware holds its own copies of well-known identifiers, so a
// pointer comparison with the constants declared below would miss a match.
inline bool EfiGuidEqual(const EFI_GUID &a, const EFI_GUID &b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Status codes: errors carry the top bit.
#define EFI_ERROR_BIT (1ULL << 63)
// Puts the error bit over a small code: EFIERR(14) is 0x800000000000000E. Warnings in the standard
// are small numbers without that bit.
#define EFIERR(x) ((EFI_STATUS)(EFI_ERROR_BIT | (x)))
// Reads the status as a signed number, so the top bit becomes the sign. Zero and warnings both
// come out as no error; code that needs complete success has to compare with EFI_SUCCESS instead.
#define EFI_ERROR(s) (((INTN)(EFI_STATUS)(s)) < 0)
#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_LOAD_ERROR EFIERR(1)
#define EFI_INVALID_PARAMETER EFIERR(2)
#define EFI_UNSUPPORTED EFIERR(3)
#define EFI_BAD_BUFFER_SIZE EFIERR(4)
// Calls with an in-and-out size, such as GetMemoryMap, LocateHandle, GetVariable and GetInfo,
// report this and write the needed size back. The usual pattern is to ask once, allocate, and ask
// again.
#define EFI_BUFFER_TOO_SMALL EFIERR(5)
// Often an ordinary answer rather than a fault: ReadKeyStroke gives it when no key waits, and
// CheckEvent when the event is not signalled.
#define EFI_NOT_READY EFIERR(6)
#define EFI_DEVICE_ERROR EFIERR(7)
#define EFI_WRITE_PROTECTED EFIERR(8)
#define EFI_OUT_OF_RESOURCES EFIERR(9)
#define EFI_VOLUME_CORRUPTED EFIERR(10)
#define EFI_VOLUME_FULL EFIERR(11)
#define EFI_NO_MEDIA EFIERR(12)
#define EFI_MEDIA_CHANGED EFIERR(13)
#define EFI_NOT_FOUND EFIERR(14)
#define EFI_ACCESS_DENIED EFIERR(15)
#define EFI_NO_RESPONSE EFIERR(16)
#define EFI_NO_MAPPING EFIERR(17)
#define EFI_TIMEOUT EFIERR(18)
#define EFI_NOT_STARTED EFIERR(19)
#define EFI_ALREADY_STARTED EFIERR(20)
#define EFI_ABORTED EFIERR(21)
#define EFI_ICMP_ERROR EFIERR(22)
#define EFI_TFTP_ERROR EFIERR(23)
#define EFI_PROTOCOL_ERROR EFIERR(24)
#define EFI_INCOMPATIBLE_VERSION EFIERR(25)
#define EFI_SECURITY_VIOLATION EFIERR(26)
#define EFI_CRC_ERROR EFIERR(27)
#define EFI_END_OF_MEDIA EFIERR(28)
// The numbers are part of the firmware interface, so the jump from 28 to 31 must stay and the
// codes cannot be renumbered.
#define EFI_END_OF_FILE EFIERR(31)

#define EFI_1_10_SYSTEM_TABLE_REVISION ((1 << 16) | 10)
// Major version in the upper 16 bits, minor in the lower: (2 << 16) | 70 is 0x00020046. Two
// revisions can therefore be compared as plain numbers.
#define EFI_2_70_SYSTEM_TABLE_REVISION ((2 << 16) | 70)

// Takes 24 bytes, so the first service of the boot and runtime tables lies at offset 24. The
// checksum covers HeaderSize bytes with the CRC32 field taken as zero, so changing a table entry
// makes the stored checksum stale.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};

// ---------------------------------------------------------------- console
struct EFI_INPUT_KEY {
  // Set for keys without a character, such as arrows and function keys; UnicodeChar is then zero.
  // A reader has to look at both fields.
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};

// Declared ahead of its body because the function types take a pointer to it while the body holds
// those function types.
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_INPUT_RESET)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
// Does not wait for a key. With nothing pending it returns EFI_NOT_READY, so a blocking read first
// waits on WaitForKey.
typedef EFI_STATUS(EFIAPI *EFI_INPUT_READ_KEY)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_INPUT_RESET Reset;
  EFI_INPUT_READ_KEY ReadKeyStroke;
  // Passed to WaitForEvent or CheckEvent, not called. Firmware owns it, so it must not be closed
  // by the application.
  EFI_EVENT WaitForKey;
};

// Kept up to date by the firmware and meant for reading; changes go through SetMode, SetAttribute,
// SetCursorPosition and EnableCursor. Valid mode numbers run from 0 to MaxMode - 1.
struct SIMPLE_TEXT_OUTPUT_MODE {
  INT32 MaxMode;
  INT32 Mode;
  INT32 Attribute;
  INT32 CursorColumn;
  INT32 CursorRow;
  BOOLEAN CursorVisible;
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_TEXT_RESET)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
// Takes zero-terminated text. A line feed moves down without returning to the first column, so
// lines need "\r\n". The const lets literals be passed and does not alter the call itself.
typedef EFI_STATUS(EFIAPI *EFI_TEXT_STRING)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
typedef EFI_STATUS(EFIAPI *EFI_TEXT_TEST_STRING)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
// A number below MaxMode can still be unsupported, so the status must be checked before Columns
// and Rows are used.
typedef EFI_STATUS(EFIAPI *EFI_TEXT_QUERY_MODE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                                UINTN *Rows);
typedef EFI_STATUS(EFIAPI *EFI_TEXT_SET_MODE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber);
// Foreground colour in the low four bits, background above it: 0x1F is white on blue.
typedef EFI_STATUS(EFIAPI *EFI_TEXT_SET_ATTRIBUTE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
typedef EFI_STATUS(EFIAPI *EFI_TEXT_CLEAR_SCREEN)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
// Both positions count from zero, and the column comes first.
typedef EFI_STATUS(EFIAPI *EFI_TEXT_SET_CURSOR_POSITION)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column,
                                                         UINTN Row);
typedef EFI_STATUS(EFIAPI *EFI_TEXT_ENABLE_CURSOR)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);
// Members are found by offset alone, so their order is the interface. Nine function pointers come
// first, which places Mode at offset 72.
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_TEXT_RESET Reset;
  EFI_TEXT_STRING OutputString;
  EFI_TEXT_TEST_STRING TestString;
  EFI_TEXT_QUERY_MODE QueryMode;
  EFI_TEXT_SET_MODE SetMode;
  EFI_TEXT_SET_ATTRIBUTE SetAttribute;
  EFI_TEXT_CLEAR_SCREEN ClearScreen;
  EFI_TEXT_SET_CURSOR_POSITION SetCursorPosition;
  EFI_TEXT_ENABLE_CURSOR EnableCursor;
  SIMPLE_TEXT_OUTPUT_MODE *Mode;
};

// ---------------------------------------------------------------- time
struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  // Brings Nanosecond to offset 8, its natural alignment. With Pad2 at the end the structure is
  // exactly 16 bytes, which EFI_FILE_INFO depends on for its three time fields.
  UINT8 Pad1;
  UINT32 Nanosecond;
  // Minutes between local time and UTC, from -1440 to 1440, or 2047 when the zone is not
  // specified. The special value must be tested before doing arithmetic with it.
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
// Resolution is in counts per second, so a clock that ticks once a second reports 1. Accuracy is
// an error rate in millionths of a part per million.
struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};

// ---------------------------------------------------------------- memory
enum EFI_ALLOCATE_TYPE { AllocateAnyPages, AllocateMaxAddress, AllocateAddress, MaxAllocateType };
// The position of each name is its number in the memory map, with EfiConventionalMemory at 7.
// Descriptors hold the type as a plain UINT32, so a map can carry values beyond this list.
enum EFI_MEMORY_TYPE {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  // Boot services code and data become reusable after ExitBootServices, while the two runtime
  // kinds after them must stay untouched as long as runtime services are in use.
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiMaxMemoryType
};
// Firmware may use a larger descriptor than this one. Walk the map as bytes in steps of the
// DescriptorSize returned by GetMemoryMap; ordinary indexing steps by the 40 bytes known here and
// would drift off the entries.
struct EFI_MEMORY_DESCRIPTOR {
  UINT32 Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS VirtualStart;
  // Counts pages of 4 KiB whatever the processor's own page size: 0x100 pages are 1 MiB.
  UINT64 NumberOfPages;
  UINT64 Attribute;
};

// ---------------------------------------------------------------- events
#define EVT_TIMER 0x80000000u
#define EVT_RUNTIME 0x40000000u
// The two notify flags exclude each other. This one runs the callback while someone waits on or
// checks the event; the next one queues it when the event is signalled. Either may be combined
// with EVT_TIMER.
#define EVT_NOTIFY_WAIT 0x00000100u
#define EVT_NOTIFY_SIGNAL 0x00000200u
// Higher numbers interrupt lower ones. Work at a raised level holds back callbacks at or below it,
// so such stretches have to be short, and WaitForEvent can be used only at TPL_APPLICATION.
#define TPL_APPLICATION 4
#define TPL_CALLBACK 8
#define TPL_NOTIFY 16
#define TPL_HIGH_LEVEL 31
// Firmware makes the call, so the function has to be declared EFIAPI. It runs at the level given
// to CreateEvent, and Context has to remain valid until the event is closed.
typedef VOID(EFIAPI *EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);
// Relative fires once and Periodic keeps firing, both with a time in units of 100 ns. Cancel stops
// the timer and ignores the time.
enum EFI_TIMER_DELAY { TimerCancel, TimerPeriodic, TimerRelative };

// ---------------------------------------------------------------- device path
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  // Little-endian length of the whole node, including these four header bytes, stored as bytes
  // because nodes need not be aligned. {0x2C, 0x01} means 300. The next node begins that many
  // bytes on, so a walk must reject lengths below 4 or it may stand still.
  UINT8 Length[2];
};
#define END_DEVICE_PATH_TYPE 0x7F
// Ends the entire path. An end node with another subtype may separate instances of a multi-part
// path, so a walk has to test the subtype as well as the type.
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF

// Decides which arguments of LocateHandle and LocateHandleBuffer count: ByProtocol uses Protocol,
// ByRegisterNotify uses SearchKey, and AllHandles ignores both.
enum EFI_LOCATE_SEARCH_TYPE { AllHandles, ByRegisterNotify, ByProtocol };
enum EFI_INTERFACE_TYPE { EFI_NATIVE_INTERFACE };

// One holder of a protocol, as listed by OpenProtocolInformation. The agent and controller handles
// are what DisconnectController needs to move a driver off a device.
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL 0x00000001u
// Fetches the interface without claiming it, so no CloseProtocol is needed, but another agent may
// still remove or take over the protocol.
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL 0x00000002u
#define EFI_OPEN_PROTOCOL_TEST_PROTOCOL 0x00000004u
#define EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER 0x00000008u
#define EFI_OPEN_PROTOCOL_BY_DRIVER 0x00000010u
// Asks the firmware to disconnect drivers that hold the protocol BY_DRIVER, and fails if one does
// not let go. Combined with BY_DRIVER the value is 0x30.
#define EFI_OPEN_PROTOCOL_EXCLUSIVE 0x00000020u

enum EFI_RESET_TYPE { EfiResetCold, EfiResetWarm, EfiResetShutdown, EfiResetPlatformSpecific };

// ---------------------------------------------------------------- boot services
struct EFI_BOOT_SERVICES {
  // Calls reach the services by position, so an entry may not be removed or moved even if it is
  // unused. After the 24-byte header each entry takes eight bytes.
  EFI_TABLE_HEADER Hdr;
  // Task priority
  EFI_TPL(EFIAPI *RaiseTPL)(EFI_TPL NewTpl);
  // Takes the level RaiseTPL returned. Raise and restore must nest; a forgotten restore leaves
  // timers and callbacks held back.
  VOID(EFIAPI *RestoreTPL)(EFI_TPL OldTpl);
  // Memory
  EFI_STATUS(EFIAPI *AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                    EFI_PHYSICAL_ADDRESS *Memory);
  // For memory from AllocatePages, with its page count. Pool memory goes to FreePool; the two
  // allocators cannot be mixed.
  EFI_STATUS(EFIAPI *FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  // Size is in bytes on the way in and out. MapKey names this exact state of the map, and an
  // allocation can change it, including the one made to hold the map, so leave spare room for
  // extra descriptors.
  EFI_STATUS(EFIAPI *GetMemoryMap)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap, UINTN *MapKey,
                                   UINTN *DescriptorSize, UINT32 *DescriptorVersion);
  EFI_STATUS(EFIAPI *AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  EFI_STATUS(EFIAPI *FreePool)(VOID *Buffer);
  // Events and timers
  EFI_STATUS(EFIAPI *CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                  EFI_EVENT *Event);
  // Time in units of 100 ns: 10000 is one millisecond. Setting a timer again replaces its earlier
  // setting.
  EFI_STATUS(EFIAPI *SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  // Index receives the position of the event that ended the wait, and that event's signalled state
  // is cleared. Add a timer event to the array when the wait needs a time limit.
  EFI_STATUS(EFIAPI *WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
  EFI_STATUS(EFIAPI *SignalEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI *CloseEvent)(EFI_EVENT Event);
  // Polls without blocking. Success also clears the signal, so a second check straight afterwards
  // normally reports EFI_NOT_READY.
  EFI_STATUS(EFIAPI *CheckEvent)(EFI_EVENT Event);
  // Protocol handlers
  EFI_STATUS(EFIAPI *InstallProtocolInterface)(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
  EFI_STATUS(EFIAPI *ReinstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *OldInterface,
                                                 VOID *NewInterface);
  EFI_STATUS(EFIAPI *UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);
  EFI_STATUS(EFIAPI *HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  // Keeps RegisterProtocolNotify and everything after it at the right offset.
  VOID *Reserved;
  EFI_STATUS(EFIAPI *RegisterProtocolNotify)(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration);
  // BufferSize counts bytes, not handles: 64 bytes hold eight. LocateHandleBuffer instead
  // allocates the array and returns a number of handles.
  EFI_STATUS(EFIAPI *LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                   UINTN *BufferSize, EFI_HANDLE *Buffer);
  // Moves *DevicePath forward to the part that was not matched. Pass a copy of the pointer if the
  // start of the path is needed later.
  EFI_STATUS(EFIAPI *LocateDevicePath)(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                       EFI_HANDLE *Device);
  // Replaces the entry with the same identifier, and removes it when Table is null. The firmware
  // keeps the pointer, so the table's memory has to outlive the call.
  EFI_STATUS(EFIAPI *InstallConfigurationTable)(const EFI_GUID *Guid, VOID *Table);
  // Images
  EFI_STATUS(EFIAPI *LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                VOID *SourceBuffer, UINTN SourceSize, EFI_HANDLE *ImageHandle);
  EFI_STATUS(EFIAPI *StartImage)(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
  EFI_STATUS(EFIAPI *Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData);
  EFI_STATUS(EFIAPI *UnloadImage)(EFI_HANDLE ImageHandle);
  // MapKey must come from the latest GetMemoryMap. If it is stale, the map has to be read again
  // before another try. After success the other boot services, the console and the allocators
  // included, may no longer be called.
  EFI_STATUS(EFIAPI *ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);
  // Miscellaneous
  EFI_STATUS(EFIAPI *GetNextMonotonicCount)(UINT64 *Count);
  // Microseconds, unlike the 100 ns units of SetTimer and the poll calls: 1000 waits at least one
  // millisecond. The processor is kept busy for that time.
  EFI_STATUS(EFIAPI *Stall)(UINTN Microseconds);
  // Timeout is in seconds, and zero turns the watchdog off. Long-running applications need that,
  // or the firmware may reset the machine under them.
  EFI_STATUS(EFIAPI *SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16 *WatchdogData);
  // Driver support (EFI 1.1)
  EFI_STATUS(EFIAPI *ConnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE *DriverImageHandle,
                                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath, BOOLEAN Recursive);
  // A null driver handle means every driver managing the controller, and a null child means every
  // child. ConnectController is the way to bring drivers back afterwards.
  EFI_STATUS(EFIAPI *DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                           EFI_HANDLE ChildHandle);
  // Open and close protocol (EFI 1.1)
  EFI_STATUS(EFIAPI *OpenProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface,
                                   EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes);
  // The agent and controller handles must equal those given to OpenProtocol, since they identify
  // which open is being ended.
  EFI_STATUS(EFIAPI *CloseProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle);
  EFI_STATUS(EFIAPI *OpenProtocolInformation)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                              EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                              UINTN *EntryCount);
  // Library services (EFI 1.1)
  EFI_STATUS(EFIAPI *ProtocolsPerHandle)(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *ProtocolBufferCount);
  // The firmware allocates the returned array from pool and the caller frees it with FreePool. The
  // same holds for the buffers of ProtocolsPerHandle and OpenProtocolInformation.
  EFI_STATUS(EFIAPI *LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                         VOID *SearchKey, UINTN *NoHandles, EFI_HANDLE **Buffer);
  // Returns the first instance found, which suits services that exist once. For several adapters
  // or bridges, enumerate handles instead.
  EFI_STATUS(EFIAPI *LocateProtocol)(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  VOID *InstallMultipleProtocolInterfaces;  // variadic; not used
  // A data pointer is as wide as a function pointer here, so an untyped member still holds its
  // eight-byte place.
  VOID *UninstallMultipleProtocolInterfaces;
  // 32-bit CRC (EFI 1.1)
  EFI_STATUS(EFIAPI *CalculateCrc32)(VOID *Data, UINTN DataSize, UINT32 *Crc32);
  // Miscellaneous (EFI 1.1)
  VOID(EFIAPI *CopyMem)(VOID *Destination, const VOID *Source, UINTN Length);
  // Size comes before Value, the reverse of memset. Both are integers, so swapping them compiles
  // without complaint.
  VOID(EFIAPI *SetMem)(VOID *Buffer, UINTN Size, UINT8 Value);
  // The last entry, absent from EFI 1.10 tables. Check the header's Revision or HeaderSize before
  // calling it, as older firmware ends its table earlier.
  EFI_STATUS(EFIAPI *CreateEventEx)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event);
};

// ---------------------------------------------------------------- runtime services
#define EFI_VARIABLE_NON_VOLATILE 0x00000001u
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002u
// Runtime access also requires boot-service access. A variable that survives a reset and is
// visible to an operating system needs all three bits, 0x7.
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004u

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_STATUS(EFIAPI *GetTime)(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
  EFI_STATUS(EFIAPI *SetTime)(EFI_TIME *Time);
  EFI_STATUS(EFIAPI *GetWakeupTime)(BOOLEAN *Enabled, BOOLEAN *Pending, EFI_TIME *Time);
  EFI_STATUS(EFIAPI *SetWakeupTime)(BOOLEAN Enable, EFI_TIME *Time);
  // Callable once, after ExitBootServices. From then on the firmware expects its runtime services
  // to be called through the new virtual addresses.
  EFI_STATUS(EFIAPI *SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize, UINT32 DescriptorVersion,
                                           EFI_MEMORY_DESCRIPTOR *VirtualMap);
  EFI_STATUS(EFIAPI *ConvertPointer)(UINTN DebugDisposition, VOID **Address);
  // DataSize is the buffer's size on entry and the variable's size on return. Stored strings need
  // not end in a zero, so the returned size has to be respected.
  EFI_STATUS(EFIAPI *GetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 *Attributes,
                                  UINTN *DataSize, VOID *Data);
  // Begin with an empty name, then pass the previous name and identifier back in each time.
  // EFI_NOT_FOUND marks the end. The name buffer may have to grow between steps without losing its
  // content.
  EFI_STATUS(EFIAPI *GetNextVariableName)(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid);
  // Replaces the whole value. DataSize zero deletes the variable, so an empty value cannot be
  // stored this way.
  EFI_STATUS(EFIAPI *SetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes,
                                  UINTN DataSize, const VOID *Data);
  EFI_STATUS(EFIAPI *GetNextHighMonotonicCount)(UINT32 *HighCount);
  // Does not return when the reset takes place; finish file writes and other output before calling
  // it.
  VOID(EFIAPI *ResetSystem)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, const VOID *ResetData);
};

// ---------------------------------------------------------------- system table
struct EFI_CONFIGURATION_TABLE {
  // Tells what VendorTable points to. Search the array with EfiGuidEqual, for example for
  // gEfiAcpi20TableGuid, before casting the pointer.
  EFI_GUID VendorGuid;
  VOID *VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  EFI_BOOT_SERVICES *BootServices;
  // Length of ConfigurationTable in entries, not bytes. Read both again for each search, because
  // installing a table may move the array.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
};
// 24 header bytes, an eight-byte vendor pointer, then four bytes of revision and four of padding
// bring ConsoleInHandle to 40. Three more eight-byte members lead to 64.
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 64, "system table layout");
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 96, "system table layout");
// 24 + 28 × 8 = 248. A service added, dropped or mistyped before Stall fails here at compile time
// instead of calling the wrong firmware function.
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 248, "boot services layout");
// 24 + 37 × 8 = 320, which extends the check over the driver and protocol services between Stall
// and this entry.
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320, "boot services layout");

// ---------------------------------------------------------------- loaded image
struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  // The device the image was loaded from. Opening the file system protocol on this handle gives
  // access to files beside the program.
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID *Reserved;
  // Size in bytes, so text of CHAR16 holds half as many units. Use it as the limit when reading
  // LoadOptions, which need not end in a zero.
  UINT32 LoadOptionsSize;
  VOID *LoadOptions;
  VOID *ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_STATUS(EFIAPI *Unload)(EFI_HANDLE ImageHandle);
};

// ---------------------------------------------------------------- PCI root bridge I/O
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH {
  // The low two bits give the element size as a power of two and the higher bits the access style:
  // EfiPciWidthFifoUint16 is 5, and 5 & 3 = 1 means two bytes.
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  // Fifo widths keep the device address fixed while the buffer advances, for draining or filling
  // one register.
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  // Fill widths do the reverse: the device address advances while the same buffer element is used
  // again.
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum
};
// Directions are seen from the device: BusMasterRead means the device reads system memory.
// Swapping them can break transfers that go through bounce buffers. The 64 variants are for
// devices that can address memory above 4 GiB.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION {
  EfiPciOperationBusMasterRead,
  EfiPciOperationBusMasterWrite,
  EfiPciOperationBusMasterCommonBuffer,
  EfiPciOperationBusMasterRead64,
  EfiPciOperationBusMasterWrite64,
  EfiPciOperationBusMasterCommonBuffer64,
  EfiPciOperationMaximum
};

// Root-bridge configuration addresses: register in bits 7:0 (or the extended
// register in bits 63:32 when non-zero), function 15:8, device 23:16, bus 31:24.
#define EFI_PCI_ADDRESS(bus, dev, func, reg)                                                            \
  ((UINT64)((((UINTN)(bus)) << 24) | (((UINTN)(dev)) << 16) | (((UINTN)(func)) << 8) | ((UINTN)(reg) < 256 ? (UINTN)(reg) : 0)) | \
   ((UINTN)(reg) >= 256 ? ((UINT64)(reg)) << 32 : 0))

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;
// Reads until (value & Mask) == Value or until Delay, in units of 100 ns, has run out. Result
// receives the last value read, also on a timeout.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                        UINT64 Address, UINT64 Mask, UINT64 Value,
                                                                        UINT64 Delay, UINT64 *Result);
// Count is in elements of Width, not bytes: Count 4 with EfiPciWidthUint32 moves 16 bytes, and
// Buffer must be that large.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                   UINT64 Address, UINTN Count, VOID *Buffer);
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
};
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  // Takes addresses from EFI_PCI_ADDRESS: bus 1, device 2, function 3, register 0x10 is
  // 0x01020310. Register 0x100 does not fit the low byte and moves to the upper half, giving
  // 0x0000010001020300.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  EFI_STATUS(EFIAPI *CopyMem)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                              UINT64 DestAddress, UINT64 SrcAddress, UINTN Count);
  // NumberOfBytes may come back smaller than asked, in which case the rest needs another mapping.
  // Give the device DeviceAddress, not the host pointer, and keep Mapping for Unmap.
  EFI_STATUS(EFIAPI *Map)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
                          VOID *HostAddress, UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress,
                          VOID **Mapping);
  EFI_STATUS(EFIAPI *Unmap)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID *Mapping);
  EFI_STATUS(EFIAPI *AllocateBuffer)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                     EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress, UINT64 Attributes);
  EFI_STATUS(EFIAPI *FreeBuffer)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
  // Pushes writes still held in the bridge out to system memory, so that data a device has written
  // is visible before it is used.
  EFI_STATUS(EFIAPI *Flush)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This);
  EFI_STATUS(EFIAPI *GetAttributes)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 *Supports, UINT64 *Attributes);
  EFI_STATUS(EFIAPI *SetAttributes)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 Attributes, UINT64 *ResourceBase,
                                    UINT64 *ResourceLength);
  EFI_STATUS(EFIAPI *Configuration)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID **Resources);
  // Bus numbers repeat across segments, so a device is identified by segment together with bus,
  // device and function.
  UINT32 SegmentNumber;
};

// ACPI QWORD address-space descriptor, as the root bridge's Configuration
// service returns them; the list ends with an end tag byte of 0x79.
#define ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR 0x8A
// A walk starts at a tag byte and stops here. A QWORD descriptor has a two-byte length after its
// tag that leaves out those three bytes; with 0x2B the next descriptor begins 46 bytes on.
#define ACPI_END_TAG_DESCRIPTOR 0x79
#define ACPI_ADDRESS_SPACE_TYPE_MEM 0x00
#define ACPI_ADDRESS_SPACE_TYPE_IO 0x01
// A descriptor of this type gives the range of buses behind the bridge, which bounds a
// configuration-space scan.
#define ACPI_ADDRESS_SPACE_TYPE_BUS 0x02

// ---------------------------------------------------------------- Device I/O (EFI 1.0)
enum EFI_IO_WIDTH { IO_UINT8, IO_UINT16, IO_UINT32, IO_UINT64 };
struct EFI_DEVICE_IO_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_DEVICE_IO)(EFI_DEVICE_IO_PROTOCOL *This, EFI_IO_WIDTH Width, UINT64 Address,
                                          UINTN Count, VOID *Buffer);
struct EFI_IO_ACCESS {
  EFI_DEVICE_IO Read;
  EFI_DEVICE_IO Write;
};
// Device I/O configuration addresses use the root-bridge encoding above.
struct EFI_DEVICE_IO_PROTOCOL {
  EFI_IO_ACCESS Mem;
  EFI_IO_ACCESS Io;
  EFI_IO_ACCESS Pci;
  // Host addresses travel as physical addresses here, with HostAddress itself passed by pointer,
  // whereas the root-bridge Map takes a void pointer. Code cannot switch protocols by changing
  // only the type of This.
  EFI_STATUS(EFIAPI *Map)(EFI_DEVICE_IO_PROTOCOL *This, UINT32 Operation, EFI_PHYSICAL_ADDRESS *HostAddress,
                          UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping);
  EFI_STATUS(EFIAPI *PciDevicePath)(EFI_DEVICE_IO_PROTOCOL *This, UINT64 PciAddress,
                                    EFI_DEVICE_PATH_PROTOCOL **PciDevicePath);
  EFI_STATUS(EFIAPI *Unmap)(EFI_DEVICE_IO_PROTOCOL *This, VOID *Mapping);
  EFI_STATUS(EFIAPI *AllocateBuffer)(EFI_DEVICE_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                     EFI_MEMORY_TYPE MemoryType, UINTN Pages, EFI_PHYSICAL_ADDRESS *HostAddress);
  EFI_STATUS(EFIAPI *Flush)(EFI_DEVICE_IO_PROTOCOL *This);
  EFI_STATUS(EFIAPI *FreeBuffer)(EFI_DEVICE_IO_PROTOCOL *This, UINTN Pages, EFI_PHYSICAL_ADDRESS HostAddress);
};

// ---------------------------------------------------------------- PCI I/O
enum EFI_PCI_IO_PROTOCOL_WIDTH {
  // Numbered like the root-bridge widths but a separate type, so C++ refuses to mix the two
  // without a cast.
  EfiPciIoWidthUint8,
  EfiPciIoWidthUint16,
  EfiPciIoWidthUint32,
  EfiPciIoWidthUint64,
  EfiPciIoWidthFifoUint8,
  EfiPciIoWidthFifoUint16,
  EfiPciIoWidthFifoUint32,
  EfiPciIoWidthFifoUint64,
  EfiPciIoWidthFillUint8,
  EfiPciIoWidthFillUint16,
  EfiPciIoWidthFillUint32,
  EfiPciIoWidthFillUint64,
  EfiPciIoWidthMaximum
};
// Has no 64-bit variants. A device that can address memory above 4 GiB says so through
// EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE instead.
enum EFI_PCI_IO_PROTOCOL_OPERATION {
  EfiPciIoOperationBusMasterRead,
  EfiPciIoOperationBusMasterWrite,
  EfiPciIoOperationBusMasterCommonBuffer,
  EfiPciIoOperationMaximum
};
// Set replaces the whole attribute state, while Enable and Disable change just the bits named. Get
// and Supported answer through Result.
enum EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION {
  EfiPciIoAttributeOperationGet,
  EfiPciIoAttributeOperationSet,
  EfiPciIoAttributeOperationEnable,
  EfiPciIoAttributeOperationDisable,
  EfiPciIoAttributeOperationSupported,
  EfiPciIoAttributeOperationMaximum
};
// Given as BarIndex, this makes Offset an absolute bus address instead of an offset into one of
// the device's own ranges.
#define EFI_PCI_IO_PASS_THROUGH_BAR 0xFF
#define EFI_PCI_IO_ATTRIBUTE_IO 0x0100ull
#define EFI_PCI_IO_ATTRIBUTE_MEMORY 0x0200ull
#define EFI_PCI_IO_ATTRIBUTE_BUS_MASTER 0x0400ull
#define EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE 0x8000ull
// Evaluates to 0x0700: port access, memory access and bus mastering together. Registers do not
// respond before decoding is enabled, and DMA needs the last of the three.
#define EFI_PCI_DEVICE_ENABLE (EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER)

struct EFI_PCI_IO_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_POLL_IO_MEM)(EFI_PCI_IO_PROTOCOL *This,
                                                            EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                                            UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay,
                                                            UINT64 *Result);
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_IO_MEM)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                       UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID *Buffer);
// No bus, device or function: This already stands for one function. Offset is a byte offset, while
// Count is in elements of Width.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_CONFIG)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                       UINT32 Offset, UINTN Count, VOID *Buffer);
struct EFI_PCI_IO_PROTOCOL_ACCESS {
  EFI_PCI_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_IO_PROTOCOL_IO_MEM Write;
};
// Kept apart from EFI_PCI_IO_PROTOCOL_ACCESS because configuration access has no BarIndex; the
// differing signatures prevent one from standing in for the other.
struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
  EFI_PCI_IO_PROTOCOL_CONFIG Read;
  EFI_PCI_IO_PROTOCOL_CONFIG Write;
};
struct EFI_PCI_IO_PROTOCOL {
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  EFI_STATUS(EFIAPI *CopyMem)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 DestBarIndex,
                              UINT64 DestOffset, UINT8 SrcBarIndex, UINT64 SrcOffset, UINTN Count);
  EFI_STATUS(EFIAPI *Map)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                          UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping);
  EFI_STATUS(EFIAPI *Unmap)(EFI_PCI_IO_PROTOCOL *This, VOID *Mapping);
  EFI_STATUS(EFIAPI *AllocateBuffer)(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                     UINTN Pages, VOID **HostAddress, UINT64 Attributes);
  EFI_STATUS(EFIAPI *FreeBuffer)(EFI_PCI_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
  EFI_STATUS(EFIAPI *Flush)(EFI_PCI_IO_PROTOCOL *This);
  // Leads back from a protocol instance to segment, bus, device and function, for matching it with
  // a device found by a configuration-space scan.
  EFI_STATUS(EFIAPI *GetLocation)(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber, UINTN *BusNumber,
                                  UINTN *DeviceNumber, UINTN *FunctionNumber);
  EFI_STATUS(EFIAPI *Attributes)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                 UINT64 Attributes, UINT64 *Result);
  // Resources receives ACPI address descriptors like those of the root bridge. The firmware
  // allocates the list and the caller frees it with FreePool.
  EFI_STATUS(EFIAPI *GetBarAttributes)(EFI_PCI_IO_PROTOCOL *This, UINT8 BarIndex, UINT64 *Supports,
                                       VOID **Resources);
  EFI_STATUS(EFIAPI *SetBarAttributes)(EFI_PCI_IO_PROTOCOL *This, UINT64 Attributes, UINT8 BarIndex, UINT64 *Offset,
                                       UINT64 *Length);
  UINT64 RomSize;
  VOID *RomImage;
};

// ---------------------------------------------------------------- driver stop
// Installed by the firmware's network drivers: stops and restarts the driver
// while an application owns the adapter.
struct EFI_DRIVER_STOP_PROTOCOL;
// Both calls share one signature, so swapping them compiles. Each successful stop should be
// matched by a start once the adapter is given back.
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_STOP_CALL)(EFI_DRIVER_STOP_PROTOCOL *This);
struct EFI_DRIVER_STOP_PROTOCOL {
  EFI_DRIVER_STOP_CALL StopDriver;
  EFI_DRIVER_STOP_CALL StartDriver;
};

// ---------------------------------------------------------------- file system
struct EFI_FILE_PROTOCOL;
#define EFI_FILE_MODE_READ 0x0000000000000001ull
#define EFI_FILE_MODE_WRITE 0x0000000000000002ull
// Valid only together with read and write, 0x8000000000000003 in all. An existing file is opened
// with its old content, so writing a shorter text leaves the old tail in place.
#define EFI_FILE_MODE_CREATE 0x8000000000000000ull
#define EFI_FILE_READ_ONLY 0x01ull
#define EFI_FILE_DIRECTORY 0x10ull
struct EFI_FILE_PROTOCOL {
  UINT64 Revision;
  // FileName is relative to This, with backslashes between directories. Each handle obtained needs
  // its own Close, the volume's root included.
  EFI_STATUS(EFIAPI *Open)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName,
                           UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS(EFIAPI *Close)(EFI_FILE_PROTOCOL *This);
  // Closes the handle even if the file could not be removed. That case is reported as a warning,
  // which EFI_ERROR does not catch.
  EFI_STATUS(EFIAPI *Delete)(EFI_FILE_PROTOCOL *This);
  // BufferSize returns the bytes actually read, and zero with success means end of file. On a
  // directory, each read yields one EFI_FILE_INFO.
  EFI_STATUS(EFIAPI *Read)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer);
  EFI_STATUS(EFIAPI *GetPosition)(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  // A position of all ones moves to the end of the file, the usual way to append. On a directory,
  // only position zero is accepted, which restarts the listing.
  EFI_STATUS(EFIAPI *SetPosition)(EFI_FILE_PROTOCOL *This, UINT64 Position);
  // With gEfiFileInfoGuid it fills an EFI_FILE_INFO, whose size varies with the name, so a too
  // small buffer is a normal first answer.
  EFI_STATUS(EFIAPI *GetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN *BufferSize,
                              VOID *Buffer);
  EFI_STATUS(EFIAPI *SetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN BufferSize,
                              VOID *Buffer);
  EFI_STATUS(EFIAPI *Flush)(EFI_FILE_PROTOCOL *This);
};
struct EFI_FILE_INFO {
  // Size of this record including the name; the length of the file is FileSize.
  UINT64 Size;
  UINT64 FileSize;
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  // The name runs on past the structure, zero-terminated, from offset 80. For "A.TXT" the record
  // needs 80 + 6 × 2 = 92 bytes, more than sizeof provides.
  CHAR16 FileName[1];
};
struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);
};

// ---------------------------------------------------------------- device path nodes
#define MEDIA_DEVICE_PATH 0x04
// Same number as the type above but a subtype. Zero-terminated CHAR16 text follows the four header
// bytes, and a long path can be split over several such nodes.
#define MEDIA_FILEPATH_DP 0x04

// ---------------------------------------------------------------- UEFI shell
// The shell protocol; only the services the runtime calls are typed, the
// others keep their places in the table.
struct EFI_SHELL_PROTOCOL {
  VOID *Execute;
  // The returned text belongs to the shell and must not be changed or freed. A null result means
  // the variable is not set.
  const CHAR16 *(EFIAPI *GetEnv)(const CHAR16 *Name);
  VOID *SetEnv;
  VOID *GetAlias;
  VOID *SetAlias;
  VOID *GetHelpText;
  const EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *GetDevicePathFromMap)(const CHAR16 *Mapping);
  VOID *GetMapFromDevicePath;
  VOID *GetDevicePathFromFilePath;
  VOID *GetFilePathFromDevicePath;
  VOID *SetMap;
  // A null mapping asks for the current file system. The text stays the shell's property here too.
  const CHAR16 *(EFIAPI *GetCurDir)(const CHAR16 *FileSystemMapping);
  // Last member declared, though the shell's table goes on after it. Use the table through the
  // shell's pointer; sizeof does not give its true length.
  VOID *SetCurDir;
};

// ---------------------------------------------------------------- GUIDs
// Defined once in platform/uefi/guids.cpp.
extern const EFI_GUID gEfiLoadedImageProtocolGuid;
extern const EFI_GUID gEfiDevicePathProtocolGuid;
extern const EFI_GUID gEfiPciRootBridgeIoProtocolGuid;
extern const EFI_GUID gEfiDeviceIoProtocolGuid;
extern const EFI_GUID gEfiPciIoProtocolGuid;
extern const EFI_GUID gEfiSimpleFileSystemProtocolGuid;
extern const EFI_GUID gEfiFileInfoGuid;
extern const EFI_GUID gEfiSimpleTextInProtocolGuid;
extern const EFI_GUID gEfiSimpleTextOutProtocolGuid;
extern const EFI_GUID gEfiGlobalVariableGuid;
extern const EFI_GUID gEfiSmbiosTableGuid;
// The SMBIOS 3 entry point has its own layout with a 64-bit table address. The identifier that
// matched decides how the table is parsed.
extern const EFI_GUID gEfiSmbios3TableGuid;
extern const EFI_GUID gEfiAcpi10TableGuid;
// Marks the newer ACPI root pointer, which adds a 64-bit table address. Firmware may publish both,
// so look for this one before the ACPI 1.0 entry.
extern const EFI_GUID gEfiAcpi20TableGuid;
extern const EFI_GUID gEfiShellParametersProtocolGuid;
extern const EFI_GUID gEfiShellProtocolGuid;
extern const EFI_GUID gEfiDriverStopProtocolGuid;
