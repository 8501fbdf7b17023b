/*
 * Declares the C-linkage factory whose objects arrive holding one reference.
 */
#pragma once
#include <windows.h>

extern "C" HRESULT __stdcall CreateObject(REFIID iid, void** object);
