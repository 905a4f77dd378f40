// Opaque handles of Windows objects as the core sees them: the core stores
// and passes them on but never looks inside. On Windows they hold an HWND,
// HICON or HDEVNOTIFY; in tests any distinct pointer value will do.
#pragma once

namespace qx::platform {

using WindowHandle = void*;
using IconHandle = void*;
using NotifyHandle = void*;

}  // namespace qx::platform
