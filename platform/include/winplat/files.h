// File-like kernel objects and the device namespace ("\\.\name") behind CreateFile, and the
// pieces of the file layer that other modules need (errno mapping, the Windows environment).
#pragma once

#include <windef.h>
#include <winplat/handles.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace winplat {

// A kernel object that ReadFile, WriteFile, SetFilePointer(Ex), GetFileSize(Ex), SetEndOfFile,
// FlushFileBuffers and GetFileType work on. Disk files are one kind; device openers return
// their own (pipes, USB ports, ...). Every operation returns 0 or a Win32 error code; the API
// functions turn that into their documented results and SetLastError.
struct FileObject : KernelObject {
  const char* type_name() const override { return "File"; }

  // Reads up to len bytes at the current position into buf; *done is what was read. A read at
  // the end of a disk file succeeds with *done == 0.
  virtual DWORD read(void* buf, DWORD len, DWORD* done) = 0;
  // Writes len bytes at the current position; *done is what was written.
  virtual DWORD write(const void* buf, DWORD len, DWORD* done) = 0;
  // Moves the position: method is FILE_BEGIN, FILE_CURRENT or FILE_END. Devices that cannot
  // seek keep the default.
  virtual DWORD seek(LONGLONG distance, DWORD method, ULONGLONG* new_position);
  virtual DWORD size(ULONGLONG* out);
  // Makes the current position the end of the file.
  virtual DWORD set_end();
  virtual DWORD flush();
  // FILE_TYPE_DISK, FILE_TYPE_CHAR or FILE_TYPE_PIPE.
  virtual DWORD file_type() const;
  // A disk file's host descriptor and the access it was opened with (file mappings use them);
  // -1 and 0 for what is no disk file.
  virtual int host_fd() const { return -1; }
  virtual DWORD host_access() const { return 0; }
};

// What CreateFile passes to a device opener. name is the part after "\\.\" with '/' turned
// into '\' ("pipe\spooler", "USB001"); the other fields are CreateFile's arguments.
struct DeviceOpenRequest {
  std::u16string name;
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD flags_and_attributes = 0;
};

// Returns a new handle (usually handle_insert of a FileObject), or INVALID_HANDLE_VALUE after
// SetLastError.
using DeviceOpener = std::function<HANDLE(const DeviceOpenRequest&)>;

// A pipe server's answer to WaitNamedPipeW: whether an instance is free for an open now.
using PipeInstanceFree = std::function<bool()>;

// Registers an opener for device names starting with prefix (matched without regard to case
// against the part after "\\.\"; a leading "\\.\" in prefix is ignored). The longest matching
// prefix wins; registering a prefix again replaces its opener. For a name that no opener claims
// the machine's device providers are asked first (winplat/devices.h); if still none claims it,
// the open fails with ERROR_FILE_NOT_FOUND. A pipe server passes instance_free so that
// WaitNamedPipeW waits for a free instance; without it a server counts busy from an open it
// answered ERROR_PIPE_BUSY until one it takes.
void register_device_opener(std::u16string prefix, DeviceOpener opener, PipeInstanceFree instance_free = {});
void unregister_device_opener(const std::u16string& prefix);

// The Win32 error that matches a host errno value (ENOENT -> ERROR_FILE_NOT_FOUND, ...).
DWORD error_from_errno(int err);

// The process's Windows environment, sorted by name without regard to case: what
// GetEnvironmentStringsW reports and what a child process is to receive.
std::vector<std::pair<std::u16string, std::u16string>> windows_environment();
// Forgets every SetEnvironmentVariable of this process (tests).
void reset_windows_environment();

}  // namespace winplat
