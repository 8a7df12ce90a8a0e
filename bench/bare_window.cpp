// A bare WebKitGTK window: the baseline that the shell's start-up and invoke round trip are held
// against. It loads one URL in a 1280 x 800 window and prints "load-finished <seconds since process
// start>" when the main page has loaded. With --roundtrip it also answers a script message handler
// "bench" and times, natively, the interval between consecutive messages: for a page that sends its
// messages one after the other, each interval is one full page -> native -> reply -> page trip.
//
//   bare_window [--roundtrip] URL
//
// Round-trip protocol (message texts): "reset" forgets what was recorded, "report" prints and answers
// "roundtrip calls=N median_us=M p99_us=P", anything else is recorded and answered null.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
  bool roundtrip = false;
  std::string url;
};

struct RoundTrips {
  std::vector<gint64> receipts;  // g_get_monotonic_time() of each recorded message
};

// Seconds since the kernel started this process; its start stamp moves in clock ticks (10 ms).
double seconds_since_process_start() {
  std::ifstream stat_file("/proc/self/stat");
  std::string line;
  std::getline(stat_file, line);
  // The command name is in parentheses and may hold spaces: count fields after its end.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int index = 3; index <= 22 && rest >> field; ++index) {
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started;
}

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

std::string round_trip_report(const RoundTrips& trips) {
  std::vector<double> intervals;
  for (size_t i = 1; i < trips.receipts.size(); ++i) {
    intervals.push_back(static_cast<double>(trips.receipts[i] - trips.receipts[i - 1]));
  }
  std::sort(intervals.begin(), intervals.end());
  char line[160];
  std::snprintf(line, sizeof line, "roundtrip calls=%zu median_us=%.1f p99_us=%.1f", intervals.size(),
                percentile(intervals, 0.5), percentile(intervals, 0.99));
  return line;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const gint64 received = g_get_monotonic_time();
  auto* trips = static_cast<RoundTrips*>(data);
  JSCContext* context = jsc_value_get_context(value);
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  if (text && std::strcmp(text, "reset") == 0) {
    trips->receipts.clear();
  } else if (text && std::strcmp(text, "report") == 0) {
    const std::string report = round_trip_report(*trips);
    std::printf("%s\n", report.c_str());
    std::fflush(stdout);
    g_autoptr(JSCValue) answer = jsc_value_new_string(context, report.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    return TRUE;
  } else {
    trips->receipts.push_back(received);
  }
  g_autoptr(JSCValue) answer = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, answer);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("load-finished %.3f\n", seconds_since_process_start());
  std::fflush(stdout);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  std::fprintf(stderr, "bare_window: loading %s failed: %s\n", uri, error->message);
  return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "bare_window: web process ended (reason %d)\n", static_cast<int>(reason));
  gtk_main_quit();
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--roundtrip") == 0) {
      options.roundtrip = true;
    } else if (argv[i][0] == '-' || !options.url.empty()) {
      return false;
    } else {
      options.url = argv[i];
    }
  }
  return !options.url.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: bare_window [--roundtrip] URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);

  RoundTrips trips;
  trips.receipts.reserve(1 << 17);  // no reallocation while a run is timed
  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  if (options.roundtrip) {
    g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(on_message), &trips);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", nullptr);
  }
  // The web view takes its own reference to the manager; the window owns the web view.
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
