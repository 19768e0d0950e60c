// Where relative file names lead: the volume and directory the shell is
// working in, found through the shell protocol, or the image's own
// directory when the image was started without the shell.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

namespace {

// Counts CHAR16 units, with the terminating null included.
constexpr size_t kMaxPath = 512;

// Set before the search starts, so a failed search is remembered too: Resolved with a null
// Directory means there is no working directory, and the firmware is not asked again.
bool Resolved;
// Owned here: WorkingDirectory hands it out without giving it away, and CloseWorkingDirectory
// closes it.
EFI_FILE_PROTOCOL *Directory;
CHAR16 DirectoryPath[kMaxPath] = u"\\";

// Returns a new root handle that the caller has to close, or null when the device carries no
// readable file system.
EFI_FILE_PROTOCOL *OpenVolume(EFI_HANDLE device) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs = nullptr;
  if (gBS->HandleProtocol(device, &gEfiSimpleFileSystemProtocolGuid, (void **)&fs) != EFI_SUCCESS || fs == nullptr)
    return nullptr;
  EFI_FILE_PROTOCOL *root = nullptr;
  if (fs->OpenVolume(fs, &root) != EFI_SUCCESS) return nullptr;
  return root;
}

// The root of the volume that a shell mapping ("FS0:") names.
EFI_FILE_PROTOCOL *OpenMappedVolume(EFI_SHELL_PROTOCOL *shell, const CHAR16 *mapping) {
  const EFI_DEVICE_PATH_PROTOCOL *path = shell->GetDevicePathFromMap(mapping);
  if (path == nullptr) return nullptr;
  // LocateDevicePath moves the pointer it is given to the unmatched rest of the path, so it gets a
  // local copy.
  EFI_DEVICE_PATH_PROTOCOL *remaining = (EFI_DEVICE_PATH_PROTOCOL *)path;
  EFI_HANDLE device = nullptr;
  if (gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &remaining, &device) != EFI_SUCCESS) return nullptr;
  return OpenVolume(device);
}

EFI_SHELL_PROTOCOL *Shell(void) {
  EFI_SHELL_PROTOCOL *shell = nullptr;
  if (gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, (void **)&shell) != EFI_SUCCESS) return nullptr;
  return shell;
}

// Keeps "\dir\sub\" with one leading and one trailing backslash.
void SetDirectoryPath(const CHAR16 *path, size_t length) {
  // The first backslash is written up front, so a leading one in the input falls to the duplicate
  // test: "\dir\\sub" becomes "\dir\sub\".
  size_t k = 0;
  DirectoryPath[k++] = u'\\';
  // The bound keeps two units free for the closing backslash and the null; a longer path is cut,
  // not refused.
  for (size_t i = 0; i < length && k + 2 < kMaxPath; ++i) {
    if (path[i] == u'\\' && DirectoryPath[k - 1] == u'\\') continue;
    DirectoryPath[k++] = path[i];
  }
  if (DirectoryPath[k - 1] != u'\\') DirectoryPath[k++] = u'\\';
  DirectoryPath[k] = 0;
}

// Takes over root: it is either returned as the directory itself or closed once the subdirectory
// is open. DirectoryPath must be set beforehand. If the directory cannot be opened, the path falls
// back to "\" so that the text still matches the returned handle.
EFI_FILE_PROTOCOL *OpenDirectory(EFI_FILE_PROTOCOL *root) {
  if (DirectoryPath[1] == 0) return root;
  EFI_FILE_PROTOCOL *dir = nullptr;
  if (root->Open(root, &dir, DirectoryPath, EFI_FILE_MODE_READ, 0) != EFI_SUCCESS) {
    SetDirectoryPath(u"", 0);
    return root;
  }
  root->Close(root);
  return dir;
}

// A null result at any step makes WorkingDirectory try the image's own directory instead.
EFI_FILE_PROTOCOL *ShellDirectory(void) {
  EFI_SHELL_PROTOCOL *shell = Shell();
  if (shell == nullptr) return nullptr;
  const CHAR16 *cwd = shell->GetCurDir(nullptr);  // "FS0:\dir"
  if (cwd == nullptr) return nullptr;
  size_t colon = 0;
  while (cwd[colon] != 0 && cwd[colon] != u':') ++colon;
  // The mapping needs colon + 1 units and a null. For "FS0:\dir" colon is 3, the mapping is "FS0:"
  // with its colon, and the rest is "\dir".
  if (cwd[colon] != u':' || colon + 2 > kMaxPath) return nullptr;
  CHAR16 mapping[kMaxPath];
  for (size_t i = 0; i <= colon; ++i) mapping[i] = cwd[i];
  mapping[colon + 1] = 0;
  EFI_FILE_PROTOCOL *root = OpenMappedVolume(shell, mapping);
  if (root == nullptr) return nullptr;
  const CHAR16 *rest = cwd + colon + 1;
  size_t length = 0;
  while (rest[length] != 0) ++length;
  // Must come before OpenDirectory, which opens whatever DirectoryPath holds.
  SetDirectoryPath(rest, length);
  return OpenDirectory(root);
}

// Without a shell: the directory the image was loaded from.
EFI_FILE_PROTOCOL *ImageDirectory(void) {
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  if (gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (void **)&loaded) != EFI_SUCCESS ||
      loaded == nullptr)
    return nullptr;
  EFI_FILE_PROTOCOL *root = OpenVolume(loaded->DeviceHandle);
  if (root == nullptr) return nullptr;
  CHAR16 path[kMaxPath];
  size_t length = 0;
  const EFI_DEVICE_PATH_PROTOCOL *node = loaded->FilePath;
  // The limit of 64 nodes ends the walk even when the end node never comes.
  for (int guard = 0; node != nullptr && node->Type != END_DEVICE_PATH_TYPE && guard < 64; ++guard) {
    size_t nodeLength = (size_t)(node->Length[0] | (node->Length[1] << 8));
    // A node shorter than its own header is malformed; with length 0 the walk would never advance.
    if (nodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) break;
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_FILEPATH_DP) {
      const CHAR16 *text = (const CHAR16 *)(node + 1);
      size_t units = (nodeLength - sizeof(EFI_DEVICE_PATH_PROTOCOL)) / sizeof(CHAR16);
      // The file path may be spread over several nodes, so a backslash is put between the pieces
      // where one is lacking.
      if (length > 0 && path[length - 1] != u'\\' && length + 1 < kMaxPath) path[length++] = u'\\';
      for (size_t i = 0; i < units && text[i] != 0 && length + 1 < kMaxPath; ++i) path[length++] = text[i];
    }
    node = (const EFI_DEVICE_PATH_PROTOCOL *)((const uint8_t *)node + nodeLength);
  }
  while (length > 0 && path[length - 1] != u'\\') --length;  // drop the image's own name
  // For "\tools\app.efi" the loop above leaves "\tools\"; a name without any backslash leaves
  // length 0, which gives the volume's root.
  SetDirectoryPath(path, length);
  return OpenDirectory(root);
}

}  // namespace

namespace efirt {

static EFI_STATUS OpenPathQuietly(const char *name, EFI_FILE_PROTOCOL **file, UINT64 mode);

// Searches on the first call only and returns the same handle afterwards. Callers must not close
// it.
EFI_FILE_PROTOCOL *WorkingDirectory(void) {
  if (!Resolved) {
    Resolved = true;
    Directory = ShellDirectory();
    if (Directory == nullptr) Directory = ImageDirectory();
  }
  return Directory;
}

const CHAR16 *WorkingDirectoryPath(void) {
  // Called for its side effect: the search is what fills DirectoryPath.
  WorkingDirectory();
  return DirectoryPath;
}

// Widens one unit per byte, so an index into name is also valid in wide. On failure errno is
// already set. capacity includes the null.
bool WideFileName(const char *name, CHAR16 *wide, size_t capacity) {
  size_t n = strlen(name);
  if (n == 0) {
    errno = ENOENT;
    return false;
  }
  if (n + 1 > capacity) {
    errno = ENAMETOOLONG;
    return false;
  }
  // The loop runs to n inclusive to copy the null. The unsigned char cast keeps bytes above 0x7F
  // from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i <= n; ++i) wide[i] = name[i] == '/' ? u'\\' : (CHAR16)(unsigned char)name[i];
  return true;
}

EFI_STATUS OpenPath(const char *name, EFI_FILE_PROTOCOL **file, UINT64 mode) {
  EFI_STATUS status = OpenPathQuietly(name, file, mode);
  // OpenPathQuietly returns EFI_INVALID_PARAMETER when WideFileName refuses a name; errno then
  // holds the precise reason and must not be overwritten.
  if (status != EFI_SUCCESS && status != EFI_INVALID_PARAMETER) errno = ErrnoFromStatus(status);
  return status;
}

void CloseWorkingDirectory(void) {
  if (Directory != nullptr) Directory->Close(Directory);
  Directory = nullptr;
  // Lets the next WorkingDirectory call search afresh.
  Resolved = false;
}

static EFI_STATUS OpenPathQuietly(const char *name, EFI_FILE_PROTOCOL **file, UINT64 mode) {
  CHAR16 wide[kMaxPath];
  if (!WideFileName(name, wide, kMaxPath)) return EFI_INVALID_PARAMETER;
  // A name with a shell mapping ("fs1:\image.bin") leads to that volume.
  const char *colon = strchr(name, ':');
  if (colon != nullptr) {
    EFI_SHELL_PROTOCOL *shell = Shell();
    if (shell == nullptr) return EFI_NOT_FOUND;
    size_t prefix = (size_t)(colon - name) + 1;
    // The wide name is cut in place for the lookup and then restored. For "fs1:\image.bin" prefix
    // is 4, so "fs1:" is looked up and "\image.bin" is opened.
    CHAR16 saved = wide[prefix];
    wide[prefix] = 0;
    EFI_FILE_PROTOCOL *root = OpenMappedVolume(shell, wide);
    wide[prefix] = saved;
    if (root == nullptr) return EFI_NOT_FOUND;
    const CHAR16 *rest = wide + prefix;
    // A bare mapping such as "fs1:" names no file.
    EFI_STATUS status = rest[0] == 0 ? EFI_NOT_FOUND : root->Open(root, file, rest, mode, 0);
    // The root was needed only for this open and is released whether it succeeded or not.
    root->Close(root);
    return status;
  }
  EFI_FILE_PROTOCOL *dir = WorkingDirectory();
  if (dir == nullptr) return EFI_NOT_FOUND;
  return dir->Open(dir, file, wide, mode, 0);
}

// Meant for failures only: a status not listed, EFI_SUCCESS among them, comes out as EIO.
int ErrnoFromStatus(EFI_STATUS status) {
  if (status == EFI_NOT_FOUND) return ENOENT;
  if (status == EFI_ACCESS_DENIED || status == EFI_WRITE_PROTECTED || status == EFI_SECURITY_VIOLATION) return EACCES;
  if (status == EFI_OUT_OF_RESOURCES) return ENOMEM;
  if (status == EFI_VOLUME_FULL) return ENOSPC;
  if (status == EFI_INVALID_PARAMETER) return EINVAL;
  if (status == EFI_UNSUPPORTED) return ENOSYS;
  return EIO;
}

}  // namespace efirt
