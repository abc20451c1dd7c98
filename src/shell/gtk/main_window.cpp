/*
 * Builds and runs the app's one window: a web context that serves the app's scheme from an
 * AssetServer, a content manager carrying the "qm" bridge and the host script, a web view held to
 * the app's origin, and an undecorated GtkWindow around it. Page messages go to router_, whose
 * answers travel back through a PendingReply that returns to the main thread first. Window events
 * feed the shared state: state_, width_ and height_ drive the resize notice and edge hit-testing,
 * and press_ lets a later start_dragging begin a move. open must run before any controller call;
 * after destroy, window_ and view_ are null and those calls fail with kWindowNotFound.
 */
#include "shell/gtk/main_window.h"

#include <libsoup/soup.h>

#include "shell/api/asset_server.h"
#include "shell/api/host_script.h"
#include "shell/api/messages.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/messages.h"
#include "shell/gtk/owned.h"

namespace qm::shell::gtk {
namespace {

constexpr int kEdge = 6;  // pixels from the border that resize instead of reaching the page

// ---- the app's scheme ----------------------------------------------------------------------

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  // The pointer given at registration; it is read on every request, so the server has to live as
  // long as the context.
  const auto* assets = static_cast<const AssetServer*>(user_data);
  AssetResponse answer = assets->serve(webkit_uri_scheme_request_get_uri(request));
  // g_bytes_new copies the body, so the stream no longer depends on `answer` once this function
  // returns.
  OwnedBytes bytes(g_bytes_new(answer.body.data(), answer.body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // The header map replaces WebKit's; Content-Type goes in both places so fetch() reports it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes the header map over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  // The request is answered only here; the header map set above goes with the response.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The page comes from the app's scheme, which WebKit treats like https (secure, CORS-enabled).
void register_app_scheme(WebKitWebContext* context, const AssetServer* assets) {
  // A std::string gives the NUL-terminated text the C calls below need.
  std::string scheme(kAppScheme);
  // The callback data is a plain gpointer, hence the const_cast; serve_asset restores the const.
  // No destroy notify: the context does not own the server.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset,
                                         const_cast<AssetServer*>(assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// ---- signals -----------------------------------------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer self) {
  // The reply is answered later, possibly from another thread, through the PendingReply made in
  // on_message.
  static_cast<MainWindow*>(self)->on_message(value, reply);
  // TRUE tells WebKit this handler took the reply.
  return TRUE;
}

void on_test_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer self) {
  static_cast<MainWindow*>(self)->on_test_message(webkit_javascript_result_get_js_value(result));
}

// Only the app's own origin may be shown; links and scripts cannot take the view elsewhere.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Response decisions are left to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a navigation action to the local origin is allowed; a new-window action is ignored even
  // when its URI is local.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_local_origin(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning no widget means no new window or view is ever created.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The view follows no link and opens no window outside the app's own origin.
void keep_to_app_origin(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

gboolean on_context_menu_signal(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult* hit, gpointer self) {
  return static_cast<MainWindow*>(self)->on_context_menu(menu, hit);
}

// Maps WebKit's stock actions onto the shell's MenuEntry, so kept_menu_entries can decide without
// knowing WebKit; every other action becomes kOther.
MenuEntry menu_entry(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuEntry::kSeparator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MenuEntry::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuEntry::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MenuEntry::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return MenuEntry::kDelete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MenuEntry::kSelectAll;
    default:
      return MenuEntry::kOther;
  }
}

// The engine's own name of each item left in `menu` ("cut", "select-all", "no-action" for a
// separator), in order.
std::string menu_item_names(WebKitContextMenu* menu) {
  // g_enum_get_value needs the class to be loaded; the reference taken here is released after the
  // loop.
  auto* actions = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  std::string names;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    WebKitContextMenuAction action =
        webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data));
    const GEnumValue* value = g_enum_get_value(actions, action);
    if (!names.empty()) names += ' ';
    // An action with no known nick is written as its number. A field's menu left with cut, copy
    // and paste reads "cut copy paste".
    names += value ? value->value_nick : std::to_string(action);
  }
  g_type_class_unref(actions);
  return names;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Only a commit matters: the new document has replaced the old one, so the listeners the old
  // page registered must go.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(self)->on_load_committed();
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  // TRUE from on_delete stops GTK from destroying the window.
  return static_cast<MainWindow*>(self)->on_delete();
}

void on_destroy_signal(GtkWidget*, gpointer self) { static_cast<MainWindow*>(self)->on_destroy(); }

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<MainWindow*>(self)->on_state(event);
  // FALSE lets GTK's own handlers see the event as well.
  return FALSE;
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  static_cast<MainWindow*>(self)->on_configure(event);
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  // TRUE keeps the press from reaching the page; this happens only when an edge resize starts.
  return static_cast<MainWindow*>(self)->on_press(event);
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<MainWindow*>(self)->on_release();
  return FALSE;
}

gboolean on_motion_notify(GtkWidget*, GdkEventMotion* event, gpointer self) {
  static_cast<MainWindow*>(self)->on_motion(event);
  return FALSE;
}

gboolean on_resize_idle(gpointer self) {
  static_cast<MainWindow*>(self)->notify_resized();
  // One-shot idle; on_configure queues another only after notify_resized clears resize_pending_.
  return G_SOURCE_REMOVE;
}

Owned<GdkPixbuf> load_icon(const std::vector<std::uint8_t>& png) {
  // No icon bytes means no icon, and make_window then leaves the default in place.
  if (png.empty()) return nullptr;
  auto loader = adopt(gdk_pixbuf_loader_new());
  gboolean ok = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // The loader is always closed, even after a failed write; `ok` holds only when both steps
  // succeeded.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  // The loader keeps the picture only as long as it lives.
  return Owned<GdkPixbuf>(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

using OwnedScript = std::unique_ptr<WebKitUserScript, Unref<webkit_user_script_unref>>;

// A bridge reply waiting for its answer; WebKit objects are touched on the main thread only.
struct PendingReply {
  // Reference taken in on_message and released in the destructor on the main thread.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  // A copy of Hooks::post, used when the answer or the last reference arrives on another thread.
  std::function<void(std::function<void()>)> post;

  // Runs `task` at once on the main loop's thread (a command answered there, or the last
  // reference dropped there), else posts it to that thread: an answer given on the main thread
  // needs no further pass of the loop.
  void on_main_thread(std::function<void()> task) const {
    // Owning the default main context means this is the main loop's thread.
    if (g_main_context_is_owner(g_main_context_default())) {
      task();
    } else {
      post(std::move(task));
    }
  }

  // The last copy may go on a pool thread; the references are dropped on the main thread. An
  // unanswered reply (a dropped message) answers undefined when its last reference goes.
  ~PendingReply() {
    // The values are copied into the task because it may run after this object is gone.
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = context;
    on_main_thread([r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

}  // namespace

// The router asks for a controller through the lambda, which returns null once the window is
// destroyed, so later bridge calls find no window.
MainWindow::MainWindow(const AppOptions& options, AppDelegate& delegate, Hooks hooks)
    : options_(options),
      hooks_(std::move(hooks)),
      router_(
          make_bridge_key(), delegate,
          [this]() -> WindowController* { return window_ ? this : nullptr; }, options.core_events) {
}

MainWindow::~MainWindow() = default;

void MainWindow::open() {
  // The view is built before the window so it can be added at once; the start page is the origin's
  // root, for example kAppOrigin followed by "/".
  view_ = make_view();
  window_ = make_window();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  std::string start = std::string(kAppOrigin) + "/";
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
}

WebKitWebContext* MainWindow::make_context() const {
  Owned<WebKitWebsiteDataManager> data;
  // With a data folder, the page's storage persists there and its cache goes under the user cache
  // folder, in app_id/webview; without one, the session keeps nothing on disk.
  if (!options_.website_data_dir.empty()) {
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + options_.app_id + "/webview";
    data = adopt(webkit_website_data_manager_new("base-data-directory",
                                                 options_.website_data_dir.c_str(),
                                                 "base-cache-directory", cache.c_str(), nullptr));
  } else {
    data = adopt(webkit_website_data_manager_new_ephemeral());
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data.get());
  register_app_scheme(context, options_.assets);
  return context;
}

WebKitUserContentManager* MainWindow::make_content() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler name "qm" must match the "::qm" detail of the signal below; a null world name
  // selects the page's main world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "qm", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::qm", G_CALLBACK(on_script_message),
                   this);
  // The host script is injected only into pages matching this pattern.
  const gchar* allow[] = {"quelmarin://localhost/*", nullptr};
  std::string host = host_script(router_.key());
  // Injected at document start in the top frame, so the bridge exists before any page script runs;
  // the router's key is baked into it.
  OwnedScript main_world(webkit_user_script_new(host.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow,
                                                nullptr));
  webkit_user_content_manager_add_script(content, main_world.get());
  // The test script and its "qmtest" channel exist only when a test script is given; it runs at
  // document end on any top-frame page and sends without expecting a reply.
  if (!options_.test_user_script.empty()) {
    webkit_user_content_manager_register_script_message_handler(content, "qmtest");
    g_signal_connect(content, "script-message-received::qmtest", G_CALLBACK(on_test_script_message),
                     this);
    OwnedScript test(webkit_user_script_new(
        options_.test_user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, test.get());
  }
  return content;
}

WebKitWebView* MainWindow::make_view() {
  // The view takes its own references to the context and the content manager.
  auto context = adopt(make_context());
  auto content = adopt(make_content());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Developer tools and script-opened windows are both off for the page.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page's own background (#100f0f) from the first frame: the view shows it until the page
  // paints, and the window behind it (below) until the web process draws at all.
  GdkRGBA background = {0x10 / 255.0, 0x0f / 255.0, 0x0f / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  // Files dropped on the window stay with the host: WebKit would navigate to them.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  keep_to_app_origin(view);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu_signal), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion_notify), this);
  return view;
}

GtkWidget* MainWindow::make_window() {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options_.window.title.c_str());
  // Without decorations, resizing comes from edge_at and on_press, and moving from start_dragging.
  gtk_window_set_decorated(window, FALSE);
  auto dark = adopt(gtk_css_provider_new());
  // The same dark colour as the view's background, so no light frame shows before the page paints.
  gtk_css_provider_load_from_data(dark.get(), "window { background-color: #100f0f; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(dark.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_window_set_default_size(window, options_.window.width, options_.window.height);
  // Zero-initialised hints; only the minimum size is applied, as the GDK_HINT_MIN_SIZE flag
  // selects.
  GdkGeometry hints{};
  hints.min_width = options_.window.min_width;
  hints.min_height = options_.window.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The icon also becomes the default for any other window the process opens.
  if (Owned<GdkPixbuf> icon = load_icon(options_.icon_png)) {
    gtk_window_set_icon(window, icon.get());
    gtk_window_set_default_icon(icon.get());
  }
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy_signal), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure_event), this);
  return widget;
}

void MainWindow::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The host script sends JSON text; any other value reads as an empty, unreadable message.
  OwnedText json(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  // For example, a number sent on "qm" becomes "", which the router receives as an unreadable
  // message.
  std::string message = json ? json.get() : "";
  // Before the first load the view may have no URI; the router then gets "".
  const gchar* uri = webkit_web_view_get_uri(view_);
  // Built in place: a temporary copy would drop the references twice.
  std::shared_ptr<PendingReply> pending(
      new PendingReply{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), hooks_.post});
  // The router may call this back on any thread and at most once; if it never does, dropping the
  // last `pending` releases the reply.
  router_.handle(message, uri ? uri : "", [pending](std::string envelope) {
    // The task holds its own `pending` so the reply and context stay referenced until the answer
    // is given on the main thread.
    pending->on_main_thread([pending, envelope = std::move(envelope)] {
      auto answer = adopt(jsc_value_new_string(pending->context, envelope.c_str()));
      webkit_script_message_reply_return_value(pending->reply, answer.get());
    });
  });
}

void MainWindow::on_test_message(JSCValue* value) {
  // Without a test hook, messages on "qmtest" are dropped.
  if (!hooks_.on_test_message) return;
  // Any value is turned into text here, not only strings.
  OwnedText text(jsc_value_to_string(value));
  std::string message = text ? text.get() : "";
  hooks_.on_test_message(message);
}

gboolean MainWindow::on_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuEntry> entries;
  // Pointers are gathered first because removing items changes the menu's list during the walk.
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(node->data));
    entries.push_back(menu_entry(items.back()));
  }
  bool editable = webkit_hit_test_result_context_is_editable(hit) != FALSE;
  // The walk below relies on `kept` being in ascending order. With five items and kept {1, 3}:
  // items 0, 2 and 4 are removed, and items 1 and 3 stay.
  std::vector<std::size_t> kept = kept_menu_entries(entries, editable);
  // The menu owns its items: removing one frees it, and the others stay where they are.
  std::size_t next = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (next < kept.size() && kept[next] == i) {
      ++next;
    } else {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  // The report is built after the removals, so it lists only what the user will see.
  if (hooks_.on_test_message) {
    hooks_.on_test_message(std::string("context-menu ") + (editable ? "editable" : "page") + " [" +
                           menu_item_names(menu) + "]");
  }
  // TRUE shows no menu at all: nothing is left to offer there.
  return kept.empty() ? TRUE : FALSE;
}

gboolean MainWindow::on_delete() {
  // kAllow returns FALSE so GTK goes on to destroy the window; any other decision hides the window
  // (or minimises it) and keeps it.
  if (hooks_.on_close_requested() == CloseDecision::kAllow) return FALSE;
  (void)hide();
  return TRUE;
}

void MainWindow::on_destroy() {
  // Clearing both pointers makes alive() false and makes every controller call fail with
  // kWindowNotFound from here on.
  window_ = nullptr;
  view_ = nullptr;
  hooks_.on_destroyed();
}

void MainWindow::on_state(GdkEventWindowState* event) {
  // The state is kept for edge_at and is_minimized; a maximise or fullscreen change is also
  // reported to the page right away, without waiting for an idle.
  state_ = event->new_window_state;
  notify_resized();
}

void MainWindow::on_configure(GdkEventConfigure* event) {
  // A configure event without a size change, such as a plain move, sends nothing.
  if (event->width == width_ && event->height == height_) return;
  width_ = event->width;
  height_ = event->height;
  // Coalesce the burst of configure events of an edge resize into one notice per idle.
  if (resize_pending_) return;
  resize_pending_ = true;
  g_idle_add(on_resize_idle, this);
}

void MainWindow::notify_resized() {
  resize_pending_ = false;
  // Nothing is sent when the view is gone or the page listens for no resize; e.g. the payload
  // reads {"width":805,"height":600}.
  if (!view_ || !router_.has_listener(kWindowResizedEvent)) return;
  std::string payload =
      "{\"width\":" + std::to_string(width_) + ",\"height\":" + std::to_string(height_) + "}";
  webkit_web_view_evaluate_javascript(view_, emit_script(kWindowResizedEvent, payload).c_str(), -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::emit(std::string_view event, const std::string& payload_json) {
  // The same guard as the resize notice: no view or no listener means nothing is evaluated; the
  // script's result is not read.
  if (!view_ || !router_.has_listener(event)) return;
  webkit_web_view_evaluate_javascript(view_, emit_script(event, payload_json).c_str(), -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// A new document starts with no listeners until its own script registers them.
void MainWindow::on_load_committed() { router_.reset_listeners(); }

std::optional<GdkWindowEdge> MainWindow::edge_at(double x, double y) const {
  // A maximised or fullscreen window has no edges to drag.
  if (!window_ || (state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    return std::nullopt;
  }
  int width = gtk_widget_get_allocated_width(window_);
  int height = gtk_widget_get_allocated_height(window_);
  // With kEdge 6 and a width of 800, x 795 is on the right edge (795 ≥ 794); with y 3 also on top,
  // the corner checks below return NORTH_EAST before any side is tried.
  bool left = x < kEdge, right = x >= width - kEdge, top = y < kEdge, bottom = y >= height - kEdge;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean MainWindow::on_press(GdkEventButton* event) {
  // Only single presses count; the double and triple press events GTK also sends are passed on to
  // the page.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  // Every single press of any button is recorded, so a later start_dragging can use it.
  press_ = Press{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                 event->time};
  // Only the primary button resizes.
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  std::optional<GdkWindowEdge> edge = edge_at(event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(window_), *edge, static_cast<gint>(event->button),
                               press_->x_root, press_->y_root, event->time);
  // The press was used for the resize, so it cannot also start a move.
  press_.reset();
  return TRUE;
}

// Once the button is up, start_dragging has no press to use.
void MainWindow::on_release() { press_.reset(); }

void MainWindow::on_motion(GdkEventMotion* event) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!target) return;
  // The order follows GdkWindowEdge's values, north-west through south-east, so the edge indexes
  // the array directly.
  static constexpr const char* kCursors[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                             "e-resize",  "sw-resize", "s-resize",  "se-resize"};
  std::optional<GdkWindowEdge> edge = edge_at(event->x, event->y);
  // Away from the edges no cursor is made, and the one WebKit set is left alone.
  Owned<GdkCursor> cursor(edge ? gdk_cursor_new_from_name(gdk_window_get_display(target),
                                                          kCursors[static_cast<int>(*edge)])
                               : nullptr);
  // WebKit sets its own cursor on its next motion; ours only matters at the edges.
  if (cursor) gdk_window_set_cursor(target, cursor.get());
}

Result<void> MainWindow::show() {
  if (!window_) return fail(messages::kWindowNotFound);
  gtk_widget_show(window_);
  return {};
}

Result<void> MainWindow::hide() {
  if (!window_) return fail(messages::kWindowNotFound);
  // Without a tray host nothing could bring a hidden window back: minimise instead.
  if (!hooks_.tray_host_present()) {
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
  }
  // With a tray host present the window is truly hidden; the tray can show it again.
  gtk_widget_hide(window_);
  return {};
}

void MainWindow::on_tray_lost() {
  // A visible window, or a destroyed one, is left alone.
  if (!window_ || gtk_widget_get_visible(window_)) return;
  // Iconified before it is shown, so the window reappears minimised, not in front.
  gtk_window_iconify(GTK_WINDOW(window_));
  gtk_widget_show(window_);
}

// Read from state_, which only window-state events update.
bool MainWindow::is_minimized() { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }

Result<void> MainWindow::unminimize() {
  if (!window_) return fail(messages::kWindowNotFound);
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Result<void> MainWindow::set_focus() {
  if (!window_) return fail(messages::kWindowNotFound);
  // The startup id goes with the first present after it was set and is then cleared, so later
  // presents carry none.
  if (!startup_id_.empty()) {
    gtk_window_set_startup_id(GTK_WINDOW(window_), startup_id_.c_str());
    startup_id_.clear();
  }
  gtk_window_present(GTK_WINDOW(window_));
  return {};
}

Result<bool> MainWindow::is_focused() {
  if (!window_) return fail(messages::kWindowNotFound);
  // A window just hidden still reads as active until the display server's focus change arrives.
  return gtk_widget_get_visible(window_) && gtk_window_is_active(GTK_WINDOW(window_)) != FALSE;
}

Result<void> MainWindow::minimize() {
  if (!window_) return fail(messages::kWindowNotFound);
  gtk_window_iconify(GTK_WINDOW(window_));
  return {};
}

Result<void> MainWindow::toggle_maximize() {
  if (!window_) return fail(messages::kWindowNotFound);
  // is_maximized reads GTK's own flag, not state_.
  if (is_maximized()) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
  return {};
}

bool MainWindow::is_maximized() { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }

Result<void> MainWindow::close() {
  if (!window_) return fail(messages::kWindowNotFound);
  // gtk_window_close goes through delete-event, so on_close_requested can still refuse and the
  // window is then hidden instead.
  gtk_window_close(GTK_WINDOW(window_));
  return {};
}

Result<void> MainWindow::start_dragging() {
  if (!window_) return fail(messages::kWindowNotFound);
  // A move needs a press still held on the page; after a release, or once a press has been used,
  // this fails.
  if (!press_) return fail(messages::kNoPressedButton);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press_->button), press_->x_root,
                             press_->y_root, press_->time);
  // One press starts at most one move or resize.
  press_.reset();
  return {};
}

}  // namespace qm::shell::gtk
