#include "CookieStore.h"

#include "CurlShare.h"

#include <curl/curl.h>

#include <stdexcept>

namespace fnd {

CookieStore& CookieStore::shared() {
    static CookieStore instance;
    return instance;
}

void CookieStore::removeAll() {
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("libcurl cannot create a handle");
    curl_easy_setopt(easy, CURLOPT_SHARE, CurlShare::shared().handle());
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(easy);
}

}  // namespace fnd
