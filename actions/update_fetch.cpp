#include "actions/update_fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <mutex>

#include "core/text_utils.hpp"

namespace kvr {

namespace {

constexpr long k_total_timeout_ms = 6'000;
constexpr long k_connect_timeout_ms = 30'000;
constexpr long k_max_redirects = 5;
constexpr std::size_t k_max_body_bytes = 10'485'760;
constexpr std::size_t k_max_header_bytes = 65'536;  // per response, redirects each their own
// Debian's ca-certificates bundle: the Mozilla root program's list.
constexpr const char* k_ca_bundle = "/etc/ssl/certs/ca-certificates.crt";

struct Body {
    std::string bytes;
    bool too_large = false;
};

// Keeps the (decoded) body; stops the transfer as soon as it grows past the limit.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (body.bytes.size() + n > k_max_body_bytes) {
        body.too_large = true;
        return 0;
    }
    body.bytes.append(data, n);
    return n;
}

// What the header callback saw of the last response.
struct Headers {
    std::size_t bytes = 0;
    bool too_large = false;
    bool complete = false;  // the blank line that ends the header was seen
    std::string encoding;   // Content-Encoding, lower case, white space trimmed
};

// Keeps the response's content encoding; stops the transfer once a header grows past the
// limit.
std::size_t keep_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = *static_cast<Headers*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) headers = Headers{};  // the next response (after a redirect)
    headers.bytes += n;
    if (headers.bytes > k_max_header_bytes) {
        headers.too_large = true;
        return 0;
    }
    if (line == "\r\n" || line == "\n") headers.complete = true;
    constexpr std::string_view k_name = "content-encoding:";
    if (line.size() > k_name.size() && equals_ascii_nocase(line.substr(0, k_name.size()), k_name))
        headers.encoding = to_lower(trim_white(line.substr(k_name.size())));
    return n;
}

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Only web addresses with an explicit http or https scheme are fetched; anything else
// (file:, ftp:, a bare host name) is refused before a connection is made.
std::expected<void, std::string> check_web_address(const std::string& url) {
    std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
    if (!parsed) return std::unexpected("out of memory");
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
        code != CURLUE_OK)
        return std::unexpected(curl_url_strerror(code));
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return std::unexpected("No URL scheme given");
    const std::string name(scheme);
    curl_free(scheme);
    if (name != "http" && name != "https")
        return std::unexpected(fmt::format(
            "Unsupported protocol \"{}\": only http and https addresses are fetched", name));
    return {};
}

}  // namespace

std::expected<std::string, std::string> check_for_update(const std::string& url) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    if (auto allowed = check_web_address(url); !allowed) return std::unexpected(allowed.error());

    std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
    if (!curl) return std::unexpected("Could not start the HTTP client");
    Body body;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, k_max_redirects);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, k_total_timeout_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, k_connect_timeout_ms);
    // An empty proxy overrides http_proxy, https_proxy, ALL_PROXY and the like.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CAINFO, k_ca_bundle);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "libcurl/" LIBCURL_VERSION);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    Headers headers;
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, keep_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &headers);

    const CURLcode code = curl_easy_perform(c);
    if (body.too_large) return std::unexpected(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED));
    // The client also gives up on a single header line over 100 KB, before the callback
    // sees it, and words that as running out of memory.
    if (headers.too_large || (code == CURLE_OUT_OF_MEMORY && !headers.complete))
        return std::unexpected(fmt::format("The server's response header is larger than {} KiB",
                                           k_max_header_bytes / 1024));
    // Only gzip was offered; a body in another encoding is not decoded reliably (one that is
    // not what its encoding claims may come out empty), so it is never taken for the answer.
    if (headers.complete && !headers.encoding.empty() && headers.encoding != "gzip" &&
        headers.encoding != "x-gzip" && headers.encoding != "identity")
        return std::unexpected(fmt::format(
            "The server sent the update information in the content encoding \"{}\", which was "
            "not asked for",
            utf8_lossy(headers.encoding)));
    if (code != CURLE_OK)
        return std::unexpected(error_text[0] != '\0' ? std::string(error_text)
                                                     : std::string(curl_easy_strerror(code)));
    return utf8_lossy(body.bytes);
}

}  // namespace kvr
