#pragma once
// A list of subscribers called in subscription order, as the scripts' multicast delegates are: a
// subscription carries an identity (a script function's, or any address a C++ caller picks) so that
// it can be taken out again by that identity alone. Subscriptions without one can only be cleared.
//
// Invoke calls the subscribers present when it starts; a subscriber may subscribe or unsubscribe
// during the call. One that throws stops the rest and the exception reaches the caller, as a
// multicast delegate's call does. Main thread only.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace kx {

template <class... A>
class MulticastDelegate {
 public:
  using Function = std::function<void(A...)>;

  void Add(Function function, const void* identity = nullptr) {
    if (function) m_entries.push_back({std::move(function), identity});
  }
  // Takes out the most recent subscription of that identity; false when there is none.
  bool Remove(const void* identity) {
    if (identity == nullptr) return false;
    for (std::size_t i = m_entries.size(); i-- > 0;) {
      if (m_entries[i].identity == identity) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }
  void Clear() { m_entries.clear(); }
  int Count() const { return static_cast<int>(m_entries.size()); }
  bool Empty() const { return m_entries.empty(); }

  void Invoke(A... args) const {
    const std::vector<Entry> snapshot = m_entries;
    for (const Entry& entry : snapshot) entry.function(args...);
  }

 private:
  struct Entry {
    Function function;
    const void* identity;
  };
  std::vector<Entry> m_entries;
};

}  // namespace kx
