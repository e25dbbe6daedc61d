#include "app/scheme.h"

#include <cstring>
#include <string>

#include "app/app_context.h"
#include "assets/asset_server.h"

namespace vexa3d {

namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const AssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse r = serve_asset(*table, path ? path : "");
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.media_type.c_str());
  // Also as a header, so that the page's fetch sees the type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.media_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& table) {
  webkit_web_context_register_uri_scheme(context, kScheme, answer,
                                         const_cast<AssetTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace vexa3d
