#include "transfer/http_adapter.h"

namespace transfer {

std::unique_ptr<HttpStackAdapter> MakeHttpStackAdapter(const HttpBackend& backend) {
  if (!backend.loaded) return nullptr;
  if (backend.useWinHttp) return backend.winHttp != nullptr ? MakeWinHttpAdapter(*backend.winHttp) : nullptr;
  return backend.winInet != nullptr ? MakeWinInetAdapter(*backend.winInet) : nullptr;
}

}  // namespace transfer
