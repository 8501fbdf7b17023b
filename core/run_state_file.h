#pragma once
// The times of the last message, quick and slow checks, kept across
// restarts in "updaterun.dat" in the product's Data folder. The worker
// thread loads them once when it starts and saves them once when it ends.
//
// The file is one JSON object, written compactly as UTF-8 with a byte order
// mark, members in name order:
//   {"m_LastMessage":{"dwHighDateTime":"30567890","dwLowDateTime":"4294967295"},
//    "m_LastQuick":{...},"m_LastSlow":{...}}
// Each half of a FILETIME is a decimal string ("%lu"), not a JSON number.

#include <windows.h>

#include <string>

// Times of the last message, quick and slow checks, as FILETIME values.
struct RunTimes {
  FILETIME m_LastMessage;
  FILETIME m_LastQuick;
  FILETIME m_LastSlow;
};

// <data root>\Data\updaterun.dat.
std::wstring RunStateFilePath();

// Replaces each half that the file at path holds, in the order message,
// quick, slow and low before high, up to the first one missing; the others
// keep their value. A missing, empty or malformed file changes nothing. A
// half that is no string reads as 0.
void LoadRunTimes(const std::wstring& path, RunTimes& times);

// Writes the times to path through a temporary file in the same folder that
// then replaces the old file, so a save that fails half-way (a full disk, a
// crash) leaves the earlier file whole. False when nothing was replaced.
bool SaveRunTimes(const std::wstring& path, const RunTimes& times);
