// The whole-flow benchmark's helper (scripts/bench-flow): scratch folders and
// list files, the core's own times for the floors, and a probe that asks the
// program's window whether it answers.
//
// The probe sends the window _NET_WM_PING, the window manager's own "are you
// alive" question, which Qt answers from its main thread's event loop. It
// sends the next ping only once the last one is answered, so the longest wait
// for an answer is the longest stretch in which the window did not respond.
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"

namespace zentaro::bench {
namespace {

volatile sig_atomic_t stop_requested = 0;

double ms_since(Clock::time_point start) { return seconds_since(start) * 1e3; }

class Display {
 public:
  Display() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = atom("WM_PROTOCOLS");
    ping_ = atom("_NET_WM_PING");
    // Qt sends its answer to the root window for whoever hears its structure.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~Display() { xcb_disconnect(connection_); }

  // A viewable top-level window whose WM_NAME is `name`; 0 when none.
  xcb_window_t find(const std::string& name) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr), &std::free);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> title(
          xcb_get_property_reply(connection_,
                                 xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME,
                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                 nullptr),
          &std::free);
      if (!title) continue;
      std::string text(static_cast<const char*>(xcb_get_property_value(title.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(title.get())));
      if (text != name) continue;
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
          xcb_get_window_attributes_reply(
              connection_, xcb_get_window_attributes(connection_, children[i]), nullptr),
          &std::free);
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return children[i];
    }
    return 0;
  }

  void ping(xcb_window_t window, uint32_t serial) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols_;
    event.data.data32[0] = ping_;
    event.data.data32[1] = serial;
    event.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

  // True once the answer to ping `serial` has come.
  bool answered(uint32_t serial) {
    bool found = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->data.data32[0] == ping_ && message->data.data32[1] == serial) found = true;
      }
      std::free(event);
    }
    return found;
  }

 private:
  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t protocols_;
  xcb_atom_t ping_;
};

constexpr auto kPingInterval = std::chrono::milliseconds(5);

// Milliseconds until a window called `name` shows and answers.
int answer_time(const std::string& name, double timeout_ms) {
  const auto start = Clock::now();
  Display display;
  xcb_window_t window = 0;
  uint32_t serial = 0;
  while (ms_since(start) < timeout_ms) {
    if (window == 0) window = display.find(name);
    if (window != 0) {
      display.ping(window, ++serial);
      const auto sent = Clock::now();
      while (!display.answered(serial) && ms_since(sent) < timeout_ms) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      std::printf("%.1f\n", ms_since(start));
      return 0;
    }
    std::this_thread::sleep_for(kPingInterval);
  }
  return 1;
}

// Pings the window called `name` until SIGTERM or SIGINT; then prints the
// longest wait for an answer and when, after the start, the last answer came.
int watch(const std::string& name) {
  signal(SIGTERM, [](int) { stop_requested = 1; });
  signal(SIGINT, [](int) { stop_requested = 1; });
  const auto start = Clock::now();
  Display display;
  xcb_window_t window = 0;
  while (window == 0 && !stop_requested) {
    window = display.find(name);
    if (window == 0) std::this_thread::sleep_for(kPingInterval);
  }
  std::printf("watching\n");
  std::fflush(stdout);
  double longest = 0;
  double last_answer = 0;
  uint32_t serial = 0;
  while (!stop_requested) {
    display.ping(window, ++serial);
    const auto sent = Clock::now();
    while (!stop_requested && !display.answered(serial)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double waited = ms_since(sent);
    longest = std::max(longest, waited);
    if (!stop_requested) last_answer = ms_since(start);
    std::this_thread::sleep_for(kPingInterval);
  }
  std::printf("longest_ms=%.1f last_answer_ms=%.1f pings=%u\n", longest, last_answer, serial);
  return 0;
}

int make_folder(const std::string& folder, std::size_t count, const std::string& list_path) {
  create_files(folder, photo_names(count));
  std::ofstream(list_path, std::ios::binary) << name_list_text(count);
  return 0;
}

// The core's own work, the floors the window's phases are set beside.
int core_times(const std::string& folder, const std::string& list_path) {
  PosixFileServices files;
  FolderListing listing(files, folder);
  auto start = Clock::now();
  listing.fill();
  const double fill_ms = ms_since(start);
  start = Clock::now();
  NameList names(load_list_file(files, list_path));
  const double load_ms = ms_since(start);

  // The same pairs the Rename command makes, moved with the bare call.
  const double rename_ms = bare_rename_seconds(folder, rename_pairs(listing, names)) * 1e3;
  std::printf("fill_ms=%.1f load_ms=%.1f rename_loop_ms=%.1f\n", fill_ms, load_ms, rename_ms);
  return 0;
}

// Waits until `path` exists (or, `until_gone`, no longer does), looking every
// 5 ms from one process: a shell loop of `sleep`s would take a share of the
// CPU the run is timed on. 1 when `timeout_ms` (if not 0) passed first.
// Looking for a name not there locks its folder on tmpfs, which keeps none
// of the names it misses, against the moves being timed; a name that is
// there is found without the lock: during moves, wait for an old name to go.
int wait_for_file(const char* path, double timeout_ms, bool until_gone = false) {
  const auto start = Clock::now();
  while ((::access(path, F_OK) == 0) == until_gone) {
    if (timeout_ms > 0 && ms_since(start) > timeout_ms) return 1;
    ::usleep(5000);
  }
  return 0;
}

}  // namespace
}  // namespace zentaro::bench

int main(int argc, char** argv) {
  using namespace zentaro::bench;
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "make-folder" && argc == 5) {
      return make_folder(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
    }
    if (command == "core-times" && argc == 4) return core_times(argv[2], argv[3]);
    if (command == "answer-time" && argc == 4) return answer_time(argv[2], std::atof(argv[3]));
    if (command == "watch" && argc == 3) return watch(argv[2]);
    if (command == "wait-for-file" && (argc == 3 || argc == 4)) {
      return wait_for_file(argv[2], argc == 4 ? std::atof(argv[3]) : 0);
    }
    if (command == "wait-until-gone" && (argc == 3 || argc == 4)) {
      return wait_for_file(argv[2], argc == 4 ? std::atof(argv[3]) : 0, true);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flow_probe: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: flow_probe make-folder DIR N LIST | core-times DIR LIST |\n"
               "       answer-time TITLE TIMEOUT_MS | watch TITLE |\n"
               "       wait-for-file PATH [TIMEOUT_MS] | wait-until-gone PATH [TIMEOUT_MS]\n");
  return 2;
}
