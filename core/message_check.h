#pragma once
// The message check: fetches the message pack, decodes it into
// Data\Log\update\message.ini and tells the host's message sink (slot 0)
// where it lies and how the download went. The host decides whether to run
// it (ParseMsgIniModuleUpdate).

#include <windows.h>

#include <string>

#include "core/upd_thread_owner.h"

// <data root>\Data\Log\update\message.ini, the folder created.
std::wstring MessageManifestPath();

// Runs one message check and returns its result, which the sink has been
// given (with a null path when the target could not even be composed).
HRESULT MessageCheck(IUpdThreadOwner& owner);
