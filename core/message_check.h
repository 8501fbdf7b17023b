#pragma once
// The message check: fetches the message pack, decodes it into
// "message.ini" and tells the host's message sink (slot 0) where it lies and
// how the download went. The host decides whether to run it
// (ParseMsgIniModuleUpdate).

#include <windows.h>

#include <string>

#include "core/upd_thread_owner.h"

// Where the message manifest lies, the folder created: in the run's
// download folder when the work folder is the protected one
// (product/work_folder.h), so that nobody but the component's account can
// change it before the host runs it; else <data root>\Data\Log\update.
// Empty when the work folder is refused.
std::wstring MessageManifestPath();

// Runs one message check and returns its result, which the sink has been
// given (with a null path when the target could not even be composed).
HRESULT MessageCheck(IUpdThreadOwner& owner);
