#pragma once

#include <curl/curl.h>

namespace qm::network {

// The libcurl calls the HTTP layer makes. libcurl is loaded when the first request is sent, not
// when the launcher starts: with the libraries it brings (TLS, LDAP, Kerberos, SSH, RTMP) it would
// otherwise add several milliseconds to every start before the window can open.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* easy);
  void (*easy_reset)(CURL* easy);
  CURLcode (*easy_perform)(CURL* easy);
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);
};

// Loads, binds and initialises libcurl once, on the first call from any thread; nullptr when the
// library cannot be loaded or lacks one of the calls above.
const CurlLibrary* curl_library();

}  // namespace qm::network
