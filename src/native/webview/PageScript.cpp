/*
 * Runs page scripts in a Duktape heap of its own and hands back the navigations they caused. One
 * State ties the parts together: it is the heap's user data, so the allocator callbacks keep their
 * byte total in it and Navigate finds its output list there. The constructor runs the prelude
 * once, and what scripts leave in the global object stays for the next Run. Run points State at
 * its own Outcome, compiles and calls the source, then clears that pointer again.
 */
#include "native/webview/PageScript.h"

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace native::webview {

namespace {

// The page's document: elements navigate through the native __navigate.
constexpr const char* kPrelude = R"JS(
var window = this;
window.onerror = null;
(function () {
  var navigate = __navigate;
  function Element(tag) {
    this.tagName = String(tag).toUpperCase();
    this.style = {};
    this.childNodes = [];
    this.parentNode = null;
    this._src = '';
  }
  function attached(element) {
    while (element) {
      if (element === root) return true;
      element = element.parentNode;
    }
    return false;
  }
  Object.defineProperty(Element.prototype, 'src', {
    get: function () { return this._src; },
    set: function (value) {
      this._src = String(value);
      if (attached(this)) navigate(this._src);
    }
  });
  Element.prototype.appendChild = function (child) {
    child.parentNode = this;
    this.childNodes.push(child);
    if (child._src && attached(child)) navigate(child._src);
    return child;
  };
  var root = new Element('html');
  window.document = {
    documentElement: root,
    createElement: function (tag) { return new Element(tag); }
  };
})();
delete this.__navigate;
)JS";

}  // namespace

struct PageScript::State {
  duk_context* ctx = nullptr;
  // Payload bytes now handed out; the headers in front of the blocks are not counted.
  std::size_t used = 0;
  // Borrowed from the Outcome of the Run in progress; null outside a run, and Navigate then
  // ignores the call.
  std::vector<std::string>* navigations = nullptr;
  std::size_t dropped = 0;
};

namespace {

// Every block carries its size in front, so the heap's total stays known and bounded.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Returns null when the block would push the total over the limit, which Duktape treats as a
// failed allocation. Testing size alone first keeps the sum from wrapping round. With 33,554,000
// bytes in use, a request for 500 would exceed the 33,554,432 allowed and is refused.
void* Alloc(void* udata, duk_size_t size) {
  auto* state = static_cast<PageScript::State*>(udata);
  if (size == 0) return nullptr;
  if (size > PageScript::kMaxHeapBytes || state->used + size > PageScript::kMaxHeapBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof(size));
  state->used += size;
  return block + kHeader;
}

void Free(void* udata, void* ptr) {
  if (ptr == nullptr) return;
  auto* state = static_cast<PageScript::State*>(udata);
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  state->used -= size;
  std::free(block);
}

// Follows the realloc contract: a null block allocates and size zero frees. Only growth is held
// against the limit, so a shrink is not refused by it. With 1000 bytes in use, growing a block
// from 400 to 600 makes the total 1200.
void* Realloc(void* udata, void* ptr, duk_size_t size) {
  if (ptr == nullptr) return Alloc(udata, size);
  if (size == 0) {
    Free(udata, ptr);
    return nullptr;
  }
  auto* state = static_cast<PageScript::State*>(udata);
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  std::size_t old = 0;
  std::memcpy(&old, block, sizeof(old));
  if (size > old && (size > PageScript::kMaxHeapBytes || state->used - old + size > PageScript::kMaxHeapBytes)) {
    return nullptr;
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  // The old block is still valid here and its size still counted, so nothing has to be undone.
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, &size, sizeof(size));
  state->used = state->used - old + size;
  return grown + kHeader;
}

// Duktape calls this only when an error escapes every protected call, which Run never lets happen;
// it must not return, and no C++ exception may cross Duktape's C frames.
void Fatal(void*, const char* message) {
  std::fprintf(stderr, "page script machine failed: %s\n", message != nullptr ? message : "");
  std::abort();
}

PageScript::State* StateOf(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return static_cast<PageScript::State*>(functions.udata);
}

// The safe conversion turns even a value whose toString throws into text. A full list or a failed
// allocation only raises the dropped count, so the script carries on.
duk_ret_t Navigate(duk_context* ctx) {
  PageScript::State* state = StateOf(ctx);
  duk_size_t length = 0;
  const char* url = duk_safe_to_lstring(ctx, 0, &length);
  if (state->navigations == nullptr) return 0;
  if (state->navigations->size() >= PageScript::kMaxNavigations) {
    ++state->dropped;
    return 0;
  }
  try {
    state->navigations->emplace_back(url, length);
  } catch (const std::bad_alloc&) {
    ++state->dropped;
  }
  return 0;
}

}  // namespace

PageScript::PageScript() : m_state(std::make_unique<State>()) {
  m_state->ctx = duk_create_heap(&Alloc, &Realloc, &Free, m_state.get(), &Fatal);
  if (m_state->ctx == nullptr) throw std::bad_alloc();
  duk_push_c_function(m_state->ctx, &Navigate, 1);
  // The global is needed only while the prelude runs: it keeps the function in a closure and then
  // deletes the name, so page scripts can't call it directly.
  duk_put_global_string(m_state->ctx, "__navigate");
  if (duk_peval_string_noresult(m_state->ctx, kPrelude) != 0) {
    // A constructor that throws gets no destructor call, so the heap is destroyed by hand.
    duk_destroy_heap(m_state->ctx);
    throw std::runtime_error("the page prelude did not run");
  }
}

PageScript::~PageScript() {
  // Destroying the heap calls Free, which still updates State, so this must come before m_state is
  // released.
  if (m_state->ctx != nullptr) duk_destroy_heap(m_state->ctx);
}

PageScript::Outcome PageScript::Run(const std::string& source) {
  Outcome outcome;
  duk_context* ctx = m_state->ctx;
  m_state->navigations = &outcome.navigations;
  m_state->dropped = 0;
  duk_push_lstring(ctx, source.data(), source.size());
  duk_push_string(ctx, "page script");
  // Compiling and calling both leave their error on top of the stack, so one branch serves syntax
  // and runtime errors alike.
  if (duk_pcompile(ctx, DUK_COMPILE_EVAL) != 0 || duk_pcall(ctx, 0) != 0) {
    outcome.ok = false;
    outcome.error = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    // window.onerror(message): a true answer keeps the error quiet.
    duk_get_global_string(ctx, "onerror");
    if (duk_is_function(ctx, -1)) {
      duk_push_lstring(ctx, outcome.error.data(), outcome.error.size());
      // If onerror itself throws, quiet stays false and the first error remains the one reported.
      if (duk_pcall(ctx, 1) == 0) outcome.quiet = duk_to_boolean(ctx, -1) != 0;
    }
  }
  // Each path leaves exactly one value here: the script's result, an onerror that is no function,
  // or the handler's result or error.
  duk_pop(ctx);
  outcome.droppedNavigations = m_state->dropped;
  m_state->navigations = nullptr;
  return outcome;
}

}  // namespace native::webview
