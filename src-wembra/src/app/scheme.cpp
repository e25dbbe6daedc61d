/*
 * Answers requests for the app's own URI scheme. A path that names a file handle goes to the
 * taker, and the descriptor it yields is streamed; any other path is answered by the asset server.
 * Both ways end in one function that builds the response from a stream, a length, a status and a
 * media type.
 */
#include "app/scheme.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/file_stream.h"
#include "assets/asset_server.h"

namespace vexa3d {

namespace {

struct Scheme {
  AssetServer assets;
  HandleTaker take;
};

// The caller keeps its own reference to `stream` and drops it afterwards. The headers are handed
// over to the response, so only the response is released here.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const char* media_type, bool no_store) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, media_type);
  // Also as a header, so that the page's fetch sees the type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", media_type);
  if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_bytes(WebKitURISchemeRequest* request, std::shared_ptr<const std::string> body,
                  int status, const std::string& media_type, bool no_store) {
  // The bytes are shared, not copied: the index answers many requests.
  auto* kept = new std::shared_ptr<const std::string>(std::move(body));
  // The stream holds the bytes after this function has returned, so the shared pointer lives on
  // the heap and goes with the last reference to them.
  GBytes* bytes = g_bytes_new_with_free_func(
      (*kept)->data(), (*kept)->size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, kept);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), status,
         media_type.c_str(), no_store);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A request from another origin names the origin; the page's own fetches
// name its origin or none.
bool from_own_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // A document with an opaque origin sends the text "null", which differs from the app's origin
  // and is refused.
  if (!origin) return true;
  const std::string own(kOrigin, std::strlen(kOrigin) - 1);  // without the final slash
  return own == origin;
}

void answer_handle(const Scheme& scheme, WebKitURISchemeRequest* request, const char* path) {
  std::optional<FileHandles::Entry> entry;
  const auto token = file_handle_token(path);
  if (token && from_own_origin(request)) {
    // Reached only with a well-formed token and the right origin, so a request refused for either
    // does not use up the handle.
    entry = scheme.take(webkit_uri_scheme_request_get_web_view(request), *token);
  }
  if (!entry) {
    finish_bytes(request, std::make_shared<const std::string>("Datei nicht freigegeben"), 404,
                 "text/plain; charset=utf-8", true);
    return;
  }
  // The stream now owns the descriptor. The size is both its bound and the length announced to
  // WebKit, so a file that grows meanwhile does not exceed what was announced.
  GInputStream* stream = bounded_file_stream(entry->fd, entry->size);
  finish(request, stream, static_cast<gint64>(entry->size), 200, "application/octet-stream", true);
  g_object_unref(stream);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const Scheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && is_file_handle_path(path)) return answer_handle(*scheme, request, path);
  AssetResponse r = scheme->assets.serve(path ? path : "");
  finish_bytes(request, std::move(r.body), r.status, r.media_type, false);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetTable& table, HandleTaker take) {
  // Lives as long as the registration: WebKit passes it to each answer and deletes it through the
  // function given below.
  auto* scheme = new Scheme{AssetServer(table), std::move(take)};
  webkit_web_context_register_uri_scheme(
      context, kScheme, answer, scheme, [](gpointer p) { delete static_cast<Scheme*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace vexa3d
