// Output files written through the firmware runtime's streams onto a volume
// that the shell names by a mapping ("fs0:"), as the product runs under the
// UEFI shell. The volume is a small file system in memory behind the
// firmware's file protocol.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "platform/runtime/runtime.h"

extern "C" int EfiSideWriteOutputFile(const char *target, const char *text);
extern "C" int EfiRt_errno;  // the firmware runtime's errno (rename.h)

EFI_HANDLE gImageHandle;
EFI_SYSTEM_TABLE *gST;
EFI_BOOT_SERVICES *gBS;
EFI_RUNTIME_SERVICES *gRT;

namespace {

// File names as the volume keeps them: no leading backslash, any case.
std::string Key(const CHAR16 *name) {
  std::string key;
  for (; *name != 0; ++name) key += (char)std::tolower((int)*name);
  while (!key.empty() && key[0] == '\\') key.erase(0, 1);
  return key;
}

struct Handle {
  EFI_FILE_PROTOCOL protocol;
  std::string name;  // empty: the root directory
  UINT64 position;
};

std::map<std::string, std::string> Volume;
// Files the volume will not open for writing, with its answer (a read-only
// file, a write-protected medium).
std::map<std::string, EFI_STATUS> Refused;

Handle *Of(EFI_FILE_PROTOCOL *file) { return reinterpret_cast<Handle *>(file); }
EFI_FILE_PROTOCOL *NewHandle(const std::string &name);

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **out, const CHAR16 *name, UINT64 mode, UINT64) {
  std::string key = Key(name);
  if ((mode & EFI_FILE_MODE_WRITE) != 0 && Refused.count(key) != 0) return Refused[key];
  if (!key.empty() && Volume.count(key) == 0) {
    if ((mode & EFI_FILE_MODE_CREATE) == 0) return EFI_NOT_FOUND;
    Volume[key] = "";
  }
  *out = NewHandle(key);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL *file) {
  delete Of(file);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL *file) {
  Volume.erase(Of(file)->name);
  delete Of(file);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL *file, UINTN *size, VOID *buffer) {
  const std::string &data = Volume[Of(file)->name];
  UINT64 at = Of(file)->position;
  UINTN n = at >= data.size() ? 0 : std::min<UINTN>(*size, data.size() - at);
  memcpy(buffer, data.data() + at, n);
  Of(file)->position += n;
  *size = n;
  return EFI_SUCCESS;
}
bool VolumeFull;  // writes take nothing

EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL *file, UINTN *size, const VOID *buffer) {
  if (VolumeFull) {
    *size = 0;
    return EFI_VOLUME_FULL;
  }
  std::string &data = Volume[Of(file)->name];
  UINT64 at = Of(file)->position;
  if (data.size() < at + *size) data.resize(at + *size);
  memcpy(&data[at], buffer, *size);
  Of(file)->position += *size;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL *file, UINT64 *position) {
  *position = Of(file)->position;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL *file, UINT64 position) {
  Of(file)->position = position == ~0ull ? Volume[Of(file)->name].size() : position;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL *file, const EFI_GUID *, UINTN *size, VOID *buffer) {
  const Handle *h = Of(file);
  UINTN needed = sizeof(EFI_FILE_INFO) + h->name.size() * sizeof(CHAR16);
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  EFI_FILE_INFO *info = static_cast<EFI_FILE_INFO *>(buffer);
  memset(info, 0, needed);
  info->Size = needed;
  info->FileSize = h->name.empty() ? 0 : Volume[h->name].size();
  info->Attribute = h->name.empty() ? EFI_FILE_DIRECTORY : 0;
  for (size_t i = 0; i < h->name.size(); ++i) info->FileName[i] = (CHAR16)h->name[i];
  return EFI_SUCCESS;
}
// A new size or a new name (a path from the root) of an open file.
EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL *file, const EFI_GUID *, UINTN, VOID *buffer) {
  Handle *h = Of(file);
  const EFI_FILE_INFO *info = static_cast<const EFI_FILE_INFO *>(buffer);
  std::string key = Key(info->FileName);
  if (key != h->name) {
    if (key.find(':') != std::string::npos || Volume.count(key) != 0) return EFI_ACCESS_DENIED;
    Volume[key] = Volume[h->name];
    Volume.erase(h->name);
    h->name = key;
  }
  Volume[h->name].resize(info->FileSize);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }

EFI_FILE_PROTOCOL *NewHandle(const std::string &name) {
  Handle *h = new Handle{};
  h->protocol = {0,           FileOpen,        FileClose,   FileDelete,  FileRead, FileWrite,
                 FileGetPosition, FileSetPosition, FileGetInfo, FileSetInfo, FileFlush};
  h->name = name;
  return &h->protocol;
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *, EFI_FILE_PROTOCOL **root) {
  *root = NewHandle("");
  return EFI_SUCCESS;
}
EFI_SIMPLE_FILE_SYSTEM_PROTOCOL FileSystem = {0, OpenVolume};
int VolumeDevice;  // the handle of the device the volume is on
EFI_DEVICE_PATH_PROTOCOL VolumePath = {END_DEVICE_PATH_TYPE, 0xFF, {4, 0}};

// The shell knows one mapping, FS0:, and works in its root.
const EFI_DEVICE_PATH_PROTOCOL *EFIAPI GetDevicePathFromMap(const CHAR16 *mapping) {
  return Key(mapping) == "fs0:" ? &VolumePath : nullptr;
}
const CHAR16 *EFIAPI GetCurDir(const CHAR16 *) { return u"FS0:\\"; }
EFI_SHELL_PROTOCOL Shell;

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **out) {
  if (handle != &VolumeDevice || memcmp(protocol, &gEfiSimpleFileSystemProtocolGuid, sizeof(EFI_GUID)) != 0)
    return EFI_UNSUPPORTED;
  *out = &FileSystem;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device) {
  if (*path != &VolumePath) return EFI_NOT_FOUND;
  *device = &VolumeDevice;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *protocol, VOID *, VOID **out) {
  if (memcmp(protocol, &gEfiShellProtocolGuid, sizeof(EFI_GUID)) != 0) return EFI_NOT_FOUND;
  *out = &Shell;
  return EFI_SUCCESS;
}

EFI_BOOT_SERVICES BootServices;
EFI_SYSTEM_TABLE SystemTable;

class EfiOutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Volume.clear();
    Refused.clear();
    VolumeFull = false;
    Shell.GetDevicePathFromMap = GetDevicePathFromMap;
    Shell.GetCurDir = GetCurDir;
    BootServices.HandleProtocol = HandleProtocol;
    BootServices.LocateDevicePath = LocateDevicePath;
    BootServices.LocateProtocol = LocateProtocol;
    SystemTable.BootServices = &BootServices;
    gST = &SystemTable;
    gBS = &BootServices;
  }
};

// The user agreed to replace the file: it ends up holding the new text,
// whether the name carries the volume's mapping or not, and nothing else
// is left on the volume.
TEST_F(EfiOutputFiles, ReplaceAnExistingFileInPlace) {
  for (const char *target : {"fs0:\\vars.txt", "FS0:vars.txt", "vars.txt", "\\vars.txt"}) {
    Volume = {{"vars.txt", "the old values, longer than the new ones\n"}};
    EXPECT_EQ(EfiSideWriteOutputFile(target, "ODM_ID = 0x12\n"), 0) << target;
    EXPECT_EQ(Volume, (std::map<std::string, std::string>{{"vars.txt", "ODM_ID = 0x12\n"}})) << target;
  }
}

TEST_F(EfiOutputFiles, CreateAFileThatIsNotThere) {
  EXPECT_EQ(EfiSideWriteOutputFile("fs0:\\Vexa.cfg", "; \n"), 0);
  EXPECT_EQ(Volume, (std::map<std::string, std::string>{{"vexa.cfg", "; \n"}}));
}

// A volume the shell does not know: the file cannot be opened, and the
// files that are there stay.
TEST_F(EfiOutputFiles, AnUnknownMappingLeavesTheVolumeAlone) {
  Volume = {{"vars.txt", "old\n"}};
  EXPECT_NE(EfiSideWriteOutputFile("fs7:\\vars.txt", "new\n"), 0);
  EXPECT_EQ(Volume, (std::map<std::string, std::string>{{"vars.txt", "old\n"}}));
}

// A full volume: the bytes stay in the stream's buffer until the close,
// and the close must say they never arrived.
TEST_F(EfiOutputFiles, AFullVolumeIsAFailedWrite) {
  VolumeFull = true;
  EXPECT_EQ(EfiSideWriteOutputFile("fs0:\\pid.bin", "part id bytes"), -2);
}

// A file the volume will not let the tool write: the open fails as access
// denied (the error a command reports as such, naming the file) before
// anything is truncated, and the file keeps its content.
TEST_F(EfiOutputFiles, AFileTheVolumeWillNotWriteKeepsItsContent) {
  for (EFI_STATUS refusal : {EFI_ACCESS_DENIED, EFI_WRITE_PROTECTED}) {
    Volume = {{"flash.bin", "the flash contents"}};
    Refused = {{"flash.bin", refusal}};
    EfiRt_errno = 0;
    EXPECT_EQ(EfiSideWriteOutputFile("fs0:\\flash.bin", "dump"), -1);
    EXPECT_EQ(EfiRt_errno, 13) << "EACCES";
    EXPECT_EQ(Volume, (std::map<std::string, std::string>{{"flash.bin", "the flash contents"}}));
  }
}

}  // namespace
