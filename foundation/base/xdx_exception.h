#pragma once
// Thrown by value by the JSON archive when an operation fails; the archive's
// callers catch it around each walk and keep what was read or stored so far.

namespace ZrXDX {

class CXdxException {};

}  // namespace ZrXDX
