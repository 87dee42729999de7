// kernel32 and advapi32 functions, grouped by area as the current SDK headers group them.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winnt.h>

#include <crtwide.h>
#include <debugapi.h>
#include <errhandlingapi.h>
#include <fileapi.h>
#include <handleapi.h>
#include <libloaderapi.h>
#include <lstring.h>
#include <machineinfo.h>
#include <memoryapi.h>
#include <privateprofile.h>
#include <processenv.h>
#include <processthreadsapi.h>
#include <profileapi.h>
#include <stringapiset.h>
#include <synchapi.h>
#include <sysinfoapi.h>
