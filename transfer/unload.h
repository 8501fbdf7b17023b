#pragma once
// What the transfer layer keeps for the process (the HTTP stacks' function
// tables, the host proxy, the decompressor binding and its lock), given back
// when the DLL is unloaded by FreeLibrary. Not at process exit: there other
// threads may have died inside a download, holding a lock or using a table.
// The libraries stay loaded, as freeing one would run under the loader lock.

namespace transfer {

// From DllMain's DLL_PROCESS_DETACH when the DLL is unloaded by FreeLibrary
// (lpReserved null), after every object and thread of the component has
// ended; nothing of the transfer layer runs afterwards.
void FreeProcessStateOnUnload();

}  // namespace transfer
