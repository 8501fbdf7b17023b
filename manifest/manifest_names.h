#pragma once
// The names and paths a manifest may give. Its module, file and target
// names become parts of paths below the download, backup and program
// folders, and its paths name what the component reads, writes, loads and
// starts: a name or path is refused when it could make of them a place the
// component did not mean (another folder, a network share, a device, a
// stream of another file). The release tool packs by the same rule. Pure
// text work, so it also builds natively.

#include <string>

namespace manifest {

// Why name cannot be a module, file or target name, or empty when it can: a
// plain file name, with no path separator, no "..", no ":" (which would
// name a stream of another file), no control character and no device name
// (CON, NUL, COM1, LPT1, ...; also with an extension, "nul.txt").
std::wstring NameProblem(const std::wstring& name);

// The six path macros: system32, program files, apppath, appdata,
// appconfig and appupdate, without ASCII case.
bool IsPathMacro(const std::wstring& name);

// A path that begins with "%name%" (and is 3 characters or longer): the
// name between the two "%" and the rest after them; false otherwise.
bool SplitPathMacro(const std::wstring& path, std::wstring* name, std::wstring* rest);

// Why a manifest may not give path as a target folder, a file a condition
// reads or a program an action starts, or empty when it may. Taken are a
// path macro followed by any rest (below the macro's folder), and a full
// path on a drive ("C:\..."). Refused are UNC paths (a network share) and
// device paths ("\\?\", "\\.\", "\??\"), a ":" after the drive's, relative
// paths (also "\x" and "C:x", relative to the drive's current folder),
// device names as an element, control characters and unknown macros.
std::wstring PathProblem(const std::wstring& path);

}  // namespace manifest
