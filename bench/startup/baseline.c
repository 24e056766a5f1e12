// The start-up baseline: a bare WebKitGTK program with one window showing the built page, read from
// disk on every request. It does what any web-view shell must do and nothing more, so the difference
// to olva is what olva's own start-up costs.
//   baseline DIST_DIR [--automation]
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* dist_dir;
static WebKitWebView* main_view;

static const char* mime_for(const char* path) {
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".svg")) return "image/svg+xml";
  if (g_str_has_suffix(path, ".wav")) return "audio/x-wav";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "text/html";
}

static void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  (void)user_data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  g_autofree char* file = g_build_filename(dist_dir, path && strcmp(path, "/") ? path : "index.html", NULL);
  if (!g_file_test(file, G_FILE_TEST_IS_REGULAR)) {
    g_free(file);
    file = g_build_filename(dist_dir, "index.html", NULL);
  }
  char* bytes = NULL;
  gsize size = 0;
  g_autoptr(GError) error = NULL;
  if (!g_file_get_contents(file, &bytes, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(bytes, (gssize)size, g_free);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, (gint64)size);
  webkit_uri_scheme_response_set_content_type(response, mime_for(file));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime_for(file));
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer user_data) {
  (void)session;
  (void)user_data;
  return main_view;
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer user_data) {
  (void)context;
  (void)user_data;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "baseline");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: baseline DIST_DIR [--automation]\n");
    return 2;
  }
  dist_dir = argv[1];
  gboolean automation = argc > 2 && strcmp(argv[2], "--automation") == 0;
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 280, 520);
  gtk_window_set_title(GTK_WINDOW(window), "baseline");
  main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "is-controlled-by-automation", automation, NULL));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(main_view, "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
