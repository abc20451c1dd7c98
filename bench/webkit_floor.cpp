// The floor for the launcher's start-up and bridge figures: the least a WebKitGTK program does to
// show a page from its own scheme and answer it. One window, one web view, a one-line page served
// from the scheme "floor", and a message handler that answers every message at once. The page
// reports, like the launcher's bench script: "first <ms since the epoch>" once its first message
// was answered, then the mean round trip of groups of 20 messages.
// Usage: webkit_floor REPORT-FILE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><script>(async()=>{const h=window.webkit.messageHandlers;"
    "await h.floor.postMessage('first');h.report.postMessage('first '+Date.now());"
    "const g=[];for(let n=0;n<100;n++){const t=performance.now();"
    "for(let i=0;i<20;i++)await h.floor.postMessage('x');g.push((performance.now()-t)/20)}"
    "const m=g.reduce((a,b)=>a+b,0)/g.length;g.sort((a,b)=>a-b);"
    "h.report.postMessage('trip bare mean='+m.toFixed(3)+' p50='+g[50].toFixed(3)+' p99='+"
    "g[99].toFixed(3)+' ms (groups of 20)');h.report.postMessage('end')})()</script>";

FILE* report = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, -1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
  g_object_unref(stream);
}

gboolean answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                gpointer) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), "ok");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (std::string(text) == "end") {
    gtk_main_quit();
  } else {
    std::fprintf(report, "%s\n", text);
    std::fflush(report);
  }
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: webkit_floor REPORT-FILE\n");
    return 2;
  }
  report = std::fopen(argv[1], "we");
  if (report == nullptr) return 1;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(answer),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "report");
  g_signal_connect(content, "script-message-received::report", G_CALLBACK(on_report), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  std::fclose(report);
  return 0;
}
