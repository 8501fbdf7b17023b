/*
 * Runs four releases in turn; the two HTTP ones do nothing if no table was made.
 */
#include "transfer/unload.h"

#include "transfer/http_backend.h"
#include "transfer/proxy_settings.h"
#include "transfer/zlib_api.h"

namespace transfer {

void FreeProcessStateOnUnload() {
  FreeProcessWinHttpApi();
  FreeProcessWinInetApi();
  FreeHostProxy();
  zlib::FreeBinding();
}

}  // namespace transfer
