#pragma once
// The script side of one page in the page view: a small JavaScript machine (Duktape) with the
// parts of a page that page scripts use here: `window` (the global object, with `onerror`),
// `document.documentElement`, `document.createElement` and elements with `style`, `src` and
// `appendChild`. An element's navigation (setting `src` on an attached element, or attaching one
// whose `src` is set) is collected; the page view takes the collected addresses after each run,
// so nothing outside runs while the script does.
//
// A script's uncaught error goes to `window.onerror(message)` when it is a function; its true answer
// keeps the error quiet. The machine's memory is bounded (kMaxHeapBytes): a script that needs more
// fails with an out-of-memory error. Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace native::webview {

class PageScript {
 public:
  static constexpr std::size_t kMaxHeapBytes = std::size_t{32} << 20;
  // Navigations one run may leave; further ones are dropped (and counted).
  static constexpr std::size_t kMaxNavigations = 1024;

  struct Outcome {
    bool ok = true;
    std::string error;    // the uncaught error's text
    bool quiet = false;   // window.onerror took it
    std::vector<std::string> navigations;
    std::size_t droppedNavigations = 0;
  };

  PageScript();  // a blank page
  ~PageScript();
  PageScript(const PageScript&) = delete;
  PageScript& operator=(const PageScript&) = delete;

  Outcome Run(const std::string& source);

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace native::webview
