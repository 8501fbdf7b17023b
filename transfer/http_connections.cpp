/*
 * Keeps one adapter per connection key so that later requests reuse its session and connection.
 * Open finds or creates the entry and connects it if needed; the caller then reports the outcome
 * with Served, which keeps the connection, or Drop, which closes it but leaves the session for the
 * next Open.
 */
#include "transfer/http_connections.h"

#include "foundation/base/result.h"

namespace transfer {
namespace {

// The table's address identifies the stack, so a different table of the same stack also counts as
// a change.
const void* StackOf(const HttpBackend& backend) {
  return backend.useWinHttp ? static_cast<const void*>(backend.winHttp) : static_cast<const void*>(backend.winInet);
}

}  // namespace

// The pointer goes into the vector, so adding or erasing an entry invalidates it.
HttpConnections::Entry* HttpConnections::Find(const ConnectionKey& key) {
  for (Entry& entry : open_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

HttpStackAdapter* HttpConnections::Open(const HttpBackend& backend, const ConnectionKey& key,
                                        const wchar_t* userAgent, bool* reused, HRESULT* failure) {
  *reused = false;
  *failure = S_OK;
  Entry* entry = Find(key);
  // A test may switch the stack between two requests; a session of the
  // other stack is of no use then.
  if (entry != nullptr && entry->stack != StackOf(backend)) {
    // Erasing destroys the adapter, which closes its handles.
    open_.erase(open_.begin() + (entry - open_.data()));
    entry = nullptr;
  }
  if (entry == nullptr) {
    std::unique_ptr<HttpStackAdapter> http = MakeHttpStackAdapter(backend);
    if (!http) {
      *failure = result::HttpConnectionStage(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    const HRESULT hr = http->OpenSession(userAgent, key.proxyText.empty() ? nullptr : key.proxyText.c_str());
    if (FAILED(hr)) {
      *failure = hr;
      return nullptr;
    }
    Entry opened;
    opened.key = key;
    opened.stack = StackOf(backend);
    opened.http = std::move(http);
    // Stored only once the session is open; a failed OpenSession leaves no entry behind.
    open_.push_back(std::move(opened));
    entry = &open_.back();
  }
  if (!entry->connected) {
    const HRESULT hr = entry->http->Connect(key.host, key.port);
    // The entry stays with its session, so the next Open retries only the connection.
    if (FAILED(hr)) {
      *failure = hr;
      return nullptr;
    }
    entry->connected = true;
    entry->served = false;
  }
  *reused = entry->served;
  // The adapter lives on the heap, so this pointer survives growth of the vector, but not the
  // erasing of its entry.
  return entry->http.get();
}

void HttpConnections::Served(const ConnectionKey& key) {
  Entry* entry = Find(key);
  if (entry == nullptr) return;
  entry->http->CloseRequest();
  entry->served = true;
}

void HttpConnections::Drop(const ConnectionKey& key) {
  Entry* entry = Find(key);
  if (entry == nullptr) return;
  entry->http->CloseConnection();
  entry->connected = false;
  entry->served = false;
}

}  // namespace transfer
